// The class library's XML document: a DOM of reference-counted nodes over libxml2.
// A node taken out of the tree, or made and not yet placed, stays alive with its document.
// Documents may carry a document type declaration; external entities, the external
// subset and network access are never loaded, and entity expansion is bounded by
// libxml2's amplification limits (a document that exceeds them does not load).
// White-space-only text between elements is dropped when loading, as the class
// library's default parser does. Text is UTF-16 here and UTF-8 inside libxml2.
#pragma once
#include <cstdint>
#include <memory>
#include "System.Variants.h"
#include "System.h"

class TStream;

LMR_DECLARE_EXCEPTION(EXMLDocError, Exception);
// A document that does not parse; the message is the parser's reason.
LMR_DECLARE_EXCEPTION(EDOMParseError, EXMLDocError);

// The DOM's node types, in their standard order.
enum TNodeType : uint8_t {
  ntReserved,
  ntElement,
  ntAttribute,
  ntText,
  ntCData,
  ntEntityRef,
  ntEntity,
  ntProcessingInstr,
  ntComment,
  ntDocument,
  ntDocType,
  ntDocFragment,
  ntNotation
};

// Document options: doNodeAutoIndent indents the XML text of a node as the document's
// text is; doNamespaceDecl declares the namespace of a new element where it is not yet in
// scope (else such an element is refused); doAutoPrefix gives a new element with a
// namespace but no prefix the prefix already declared for that namespace, or a new one.
enum TXMLDocOption : uint8_t { doNodeAutoIndent, doNamespaceDecl, doAutoPrefix };
using TXMLDocOptions = TSet<TXMLDocOption>;

class IXMLNode;
class IXMLNodeList;
using IXMLNodeRef = Ref<IXMLNode>;
using IXMLNodeListRef = Ref<IXMLNodeList>;

// A live view of a node's children or attributes.
class IXMLNodeList : public virtual IInterface {
 public:
  virtual int32_t Count() = 0;
  // Raises EListError "List index out of bounds (%d)" outside 0..Count-1.
  virtual IXMLNodeRef Nodes(int32_t Index) = 0;
  // The first node of that name (exact), null when there is none.
  virtual IXMLNodeRef FindNode(const String& NodeName) = 0;
  // Index of the first node of that name; -1 when there is none.
  virtual int32_t IndexOf(const String& NodeName) = 0;
  virtual IXMLNodeRef First() = 0;  // null when empty
  virtual IXMLNodeRef Last() = 0;
  // Appends Node (an element, text or attribute node of the same document) and returns
  // its index; a node that already has a parent is moved.
  virtual int32_t Add(const IXMLNodeRef& Node) = 0;
  // Puts Node before the child at Index (Count appends); a node that already has a parent
  // is moved. Child lists only; Index outside 0..Count raises EListError.
  virtual void Insert(int32_t Index, const IXMLNodeRef& Node) = 0;
  // Takes Node out of the list; returns its former index, -1 when it is not in the list. A
  // removed node stays alive and can be placed again.
  virtual int32_t Remove(const IXMLNodeRef& Node) = 0;
  virtual void Delete(int32_t Index) = 0;
};

class IXMLNode : public virtual IInterface {
 public:
  virtual String NodeName() = 0;
  // An element's or attribute's name without its namespace prefix; NodeName has the prefix.
  virtual String LocalName() = 0;
  // The namespace prefix and URI of an element or attribute (empty when it has none).
  virtual String Prefix() = 0;
  virtual String NamespaceURI() = 0;
  virtual TNodeType NodeType() = 0;
  // An element's or attribute's text: the concatenated text below it (internal entity
  // references give their replacement text). Setting replaces the children by one text
  // node taken literally (no markup is parsed).
  virtual String Text() = 0;
  virtual void SetText(const String& Value) = 0;
  // True for an element whose only child is a text node.
  virtual bool IsTextElement() = 0;
  virtual bool HasChildNodes() = 0;
  virtual IXMLNodeRef ParentNode() = 0;  // null at the top
  // The neighbours among the parent's children (attributes have none); null at either end.
  virtual IXMLNodeRef PreviousSibling() = 0;
  virtual IXMLNodeRef NextSibling() = 0;
  // Whether Other stands for the same node of the same document (each lookup of a node gives
  // a new reference to it, so references are not compared).
  virtual bool IsSameNode(const IXMLNodeRef& Other) = 0;
  // A number that changes with every change of the node's document through these
  // interfaces (its tree, attributes, text or namespaces); no two documents share one.
  virtual uint64_t DocumentGeneration() = 0;
  virtual IXMLNodeListRef ChildNodes() = 0;
  virtual IXMLNodeListRef AttributeNodes() = 0;
  // The attribute's text, or a null Variant when the element has no such attribute.
  virtual Variant Attributes(const String& AttrName) = 0;
  virtual void SetAttribute(const String& AttrName, const Variant& Value) = 0;
  virtual bool HasAttribute(const String& AttrName) = 0;
  // The text of the first child element of that name, null when there is none.
  virtual Variant ChildValues(const String& Name) = 0;
  // Appends a new child element and returns it.
  virtual IXMLNodeRef AddChild(const String& TagName) = 0;
  // The same in a namespace: TagName may carry a prefix ("a:ext"); without one the
  // element takes the prefix in scope for NamespaceURI (doAutoPrefix). A namespace not in
  // scope is declared on the new element (doNamespaceDecl). An empty NamespaceURI with a
  // prefix takes the namespace declared for that prefix.
  virtual IXMLNodeRef AddChild(const String& TagName, const String& NamespaceURI) = 0;
  // Declares Prefix (empty: the default namespace) for URI on this element. Raises when
  // the element declares that prefix for another URI already.
  virtual void DeclareNamespace(const String& Prefix, const String& URI) = 0;
  // A copy in the same document, not yet in the tree: with Deep, everything below too.
  virtual IXMLNodeRef CloneNode(bool Deep) = 0;
  // The node and everything below it as XML text.
  virtual String XML() = 0;
};

class TXMLDocument : public TObject {
 public:
  TXMLDocument();
  ~TXMLDocument() override;
  TXMLDocument(const TXMLDocument&) = delete;
  TXMLDocument& operator=(const TXMLDocument&) = delete;

  // An inactive document has no content; activating an empty one creates an empty DOM,
  // deactivating drops it.
  bool Active() const;
  void SetActive(bool Value);
  // Default: doNamespaceDecl and doAutoPrefix. Kept across loads.
  TXMLDocOptions Options() const { return FOptions; }
  void SetOptions(TXMLDocOptions Value);
  String Version();
  void SetVersion(const String& Value);
  String Encoding();
  void SetEncoding(const String& Value);
  // The root element; null when there is none. Setting replaces it.
  IXMLNodeRef DocumentElement();
  void SetDocumentElement(const IXMLNodeRef& Node);
  // The document's top-level nodes (comments, processing instructions, the root).
  IXMLNodeListRef ChildNodes();
  // A new root element when the document has none, else a child of the root (the
  // class library refuses a second root the same way: the child goes below it).
  IXMLNodeRef AddChild(const String& TagName);
  // New nodes of this document that are not yet in the tree.
  IXMLNodeRef CreateElement(const String& TagName);
  // An element in a namespace (TagName may carry a prefix), declaring it on itself.
  IXMLNodeRef CreateElement(const String& TagName, const String& NamespaceURI);
  IXMLNodeRef CreateNode(const String& NameOrData, TNodeType NodeType);

  // Loading replaces the content and activates the document; EDOMParseError when the
  // text does not parse (the document is then inactive).
  void LoadFromXML(const String& XML);
  void LoadFromStream(TStream& Stream);  // from the stream's position to its end
  void LoadFromFile(const String& FileName);
  // The whole document as text with an XML declaration, indented.
  String XML();
  void SaveToStream(TStream& Stream);  // UTF-8 bytes unless Encoding names another
  void SaveToFile(const String& FileName);

  struct TDocHolder;

 protected:
  void Parse(const char* Data, int64_t Size, const char* Encoding = nullptr);
  TDocHolder& EnsureDoc();

  std::shared_ptr<TDocHolder> FDoc;
  TXMLDocOptions FOptions{doNamespaceDecl, doAutoPrefix};
};
