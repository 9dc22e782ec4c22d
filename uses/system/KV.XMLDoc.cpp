#include "KV.XMLDoc.h"

IXMLNodeRef TkvXMLDocument::AddElement(const IXMLNodeRef& Node, const String& Name, const String& Value) {
  IXMLNodeRef Result = CreateElement(Name);
  if (!Value.empty()) Result->SetText(Value);
  Node->ChildNodes()->Add(Result);
  return Result;
}

IXMLNodeRef TkvXMLDocument::AddAttribute(const IXMLNodeRef& Node, const String& Name, const String& Value) {
  IXMLNodeRef Result = CreateNode(Name, ntAttribute);
  Result->SetText(Value);
  Node->AttributeNodes()->Add(Result);
  return Result;
}
