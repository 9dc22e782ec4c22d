// The program's XML document: the class library's document (libxml2) with helpers
// that add an element with its text and an attribute. Documents with a document type
// declaration load; external entities and network access are refused and entity
// expansion is bounded (see Xml.XMLDoc.h).
#pragma once
#include "Xml.XMLDoc.h"

class TkvXMLDocument : public TXMLDocument {
 public:
  TkvXMLDocument() = default;
  // A new element named Name appended to Node's children, with Value as its text only
  // when Value is not empty (an empty value gives an element without a text node).
  IXMLNodeRef AddElement(const IXMLNodeRef& Node, const String& Name, const String& Value);
  // A new attribute node named Name with the text Value, added to Node's attributes (an
  // attribute of that name is replaced).
  IXMLNodeRef AddAttribute(const IXMLNodeRef& Node, const String& Name, const String& Value);
};
