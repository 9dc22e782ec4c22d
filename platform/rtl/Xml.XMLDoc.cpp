/*
 * Presents a libxml2 tree as reference-counted document, node and list objects. Parsing or first
 * use puts the tree into a shared holder; the wrappers handed out carry a raw libxml2 pointer plus
 * a share of that holder, so the tree outlives the document object while a wrapper remains. Nodes
 * taken out through a list, or replaced as the root, are parked in the holder rather than freed,
 * because other wrappers may still name them. Edits to the tree give the holder a new generation
 * number, which a caller can compare to notice a change.
 */
#include "Xml.XMLDoc.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <atomic>
#include <string>
#include <vector>

#include "System.Classes.h"
#include "System.SysUtils.h"

// Owns the tree for the document and its wrappers alike. It goes when the last share is dropped,
// so resetting the document's pointer does not free a tree that a node reference still uses.
struct TXMLDocument::TDocHolder {
  xmlDocPtr Doc = nullptr;
  // Nodes out of the tree (made and not yet placed, or taken out) are children of this
  // element, which is in no tree, so that they live as long as the document and are freed
  // with it. Attributes out of an element are kept in FreeAttrs.
  xmlNodePtr Limbo = nullptr;
  std::vector<xmlAttrPtr> FreeAttrs;
  // A copy of the document's options, so that node code can read them without reaching back to the
  // document; SetOptions updates both.
  TXMLDocOptions Options;
  uint64_t Generation = 0;
  // A number of the process-wide count, new with every change, so that no two documents
  // and no two states of one share it.
  void Changed() {
    // One counter serves all documents in the process, and they may live on different threads,
    // hence the atomic. The first number given out is 1; 0 means that Changed has not run yet.
    static std::atomic<uint64_t> Count{0};
    Generation = ++Count;
  }
  ~TDocHolder() {
    // Loose attributes and Limbo go before the document, because their names may lie in the
    // document's dictionary, which xmlFreeDoc releases. An attribute that has a parent is skipped,
    // as it is freed with its element.
    for (xmlAttrPtr A : FreeAttrs)
      if (!A->parent) xmlFreeProp(A);
    if (Limbo) xmlFreeNode(Limbo);
    if (Doc) xmlFreeDoc(Doc);
  }
};

namespace {

using TDocHolderPtr = std::shared_ptr<TXMLDocument::TDocHolder>;

// The pointer lasts only as long as S. Passing a temporary is fine within one call expression,
// because the temporary lives to the end of that expression.
const xmlChar* X(const std::string& S) { return reinterpret_cast<const xmlChar*>(S.c_str()); }

// Null becomes an empty string, so a missing prefix or encoding reads the same as an empty one.
String FromX(const xmlChar* S) { return S ? UTF8ToUTF16(reinterpret_cast<const char*>(S)) : String(); }

// Takes ownership of a string that libxml2 allocated.
String TakeX(xmlChar* S) {
  String R = FromX(S);
  if (S) xmlFree(S);
  return R;
}

TNodeType MapType(xmlElementType T) {
  switch (T) {
    case XML_ELEMENT_NODE: return ntElement;
    case XML_ATTRIBUTE_NODE: return ntAttribute;
    case XML_TEXT_NODE: return ntText;
    case XML_CDATA_SECTION_NODE: return ntCData;
    case XML_ENTITY_REF_NODE: return ntEntityRef;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL: return ntEntity;
    case XML_PI_NODE: return ntProcessingInstr;
    case XML_COMMENT_NODE: return ntComment;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return ntDocument;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE: return ntDocType;
    case XML_DOCUMENT_FRAG_NODE: return ntDocFragment;
    case XML_NOTATION_NODE: return ntNotation;
    // Declarations inside a DTD other than entities, for instance, end up here.
    default: return ntReserved;
  }
}

// xmlNodeGetContent allocates its result, hence TakeX. For an element the result is the joined
// text of all its descendants.
String NodeText(xmlNodePtr N) { return TakeX(xmlNodeGetContent(N)); }

IXMLNodeRef WrapNode(const TDocHolderPtr& Doc, xmlNodePtr Node);

xmlNodePtr LimboOf(TXMLDocument::TDocHolder& H) {
  if (!H.Limbo) {
    // Made on first need. xmlNewDocNode ties the element to the document but does not link it into
    // the tree, so it never shows up in saved text.
    H.Limbo = xmlNewDocNode(H.Doc, nullptr, reinterpret_cast<const xmlChar*>("limbo"), nullptr);
    if (!H.Limbo) throw EOutOfMemory(u"Out of memory");
  }
  return H.Limbo;
}

// True only for the top of a parked subtree; nodes further down still have their real parent.
bool InLimbo(const TXMLDocument::TDocHolder& H, xmlNodePtr N) { return H.Limbo && N->parent == H.Limbo; }

// Links N (a child node of the same document) into Parent before Before (null: at the end).
// The links are set by hand because libxml2's own calls merge adjacent text nodes, freeing
// one that a reference may still name. Namespaces the node uses are then looked up in its
// new place and declared on it where they are not in scope there.
void LinkChild(TXMLDocument::TDocHolder& H, xmlNodePtr Parent, xmlNodePtr Before, xmlNodePtr N) {
  // Walks from Parent up to the top. Were N found there, linking it would close a loop that no
  // walk could leave. The test precedes any change, so a refusal leaves the tree as it was.
  for (xmlNodePtr P = Parent; P; P = P->parent)
    if (P == N) throw EXMLDocError(u"A node cannot be placed below itself");
  H.Changed();
  // Must come before the neighbours are read. To move N before C in A, N, C, C->prev has to be A
  // by then, or N would become its own neighbour.
  xmlUnlinkNode(N);
  N->parent = Parent;
  N->next = Before;
  // Between A and C, with Before = C, N gets prev A and next C, then A->next and C->prev are
  // turned to N. With Before null, N follows the old last child, or becomes the only child of an
  // empty parent.
  N->prev = Before ? Before->prev : Parent->last;
  if (N->prev)
    N->prev->next = N;
  else
    Parent->children = N;
  if (Before)
    Before->prev = N;
  else
    Parent->last = N;
  // This matters for Limbo too: nothing is declared there, so namespaces inherited from the old
  // ancestors get declared on N itself and a parked element does not depend on its former place.
  if (N->type == XML_ELEMENT_NODE) xmlReconciliateNs(H.Doc, N);
}

std::pair<std::string, std::string> SplitQName(const String& TagName) {
  std::string Q = UTF16ToUTF8(TagName);
  // Splits at the first colon: "a:b" gives "a" and "b". A second colon stays in the local part,
  // where the name check in NewElement rejects it.
  size_t C = Q.find(':');
  if (C == std::string::npos) return {std::string(), Q};
  return {Q.substr(0, C), Q.substr(C + 1)};
}

// xmlSearchNs looks at Scope and then at its ancestors, so a prefix declared higher up counts as
// taken.
bool PrefixInScope(xmlDocPtr D, xmlNodePtr Scope, const std::string& Prefix) {
  return Scope && xmlSearchNs(D, Scope, X(Prefix)) != nullptr;
}

// A new element for TagName in NamespaceURI (see IXMLNode::AddChild), to be placed below
// Scope (null: nowhere yet). It is not linked anywhere.
xmlNodePtr NewElement(TXMLDocument::TDocHolder& H, xmlNodePtr Scope, const String& TagName,
                      const String& NamespaceURI) {
  auto [Prefix, Local] = SplitQName(TagName);
  // Checked before anything is allocated. An empty local part fails here too, and the 0 allows no
  // blanks around the name.
  if (xmlValidateNCName(X(Local), 0) != 0 || (!Prefix.empty() && xmlValidateNCName(X(Prefix), 0) != 0))
    throw EXMLDocError(Format(u"Invalid element name \"%s\"", {TagName}));
  std::string URI = UTF16ToUTF8(NamespaceURI);
  xmlNsPtr Ns = nullptr;
  bool Declare = false;
  // Without a URI a prefix must already be in scope. Without either, Ns stays null and the element
  // gets no namespace.
  if (URI.empty()) {
    if (!Prefix.empty()) {
      Ns = Scope ? xmlSearchNs(H.Doc, Scope, X(Prefix)) : nullptr;
      if (!Ns) throw EXMLDocError(Format(u"Namespace prefix \"%s\" is not declared", {UTF8ToUTF16(Prefix)}));
    }
  } else if (!Prefix.empty()) {
    // A prefix bound to the same URI is reused. If Scope binds p to "urn:a" and p is asked for
    // with "urn:b", p is declared again on the new element and hides the outer binding there.
    Ns = Scope ? xmlSearchNs(H.Doc, Scope, X(Prefix)) : nullptr;
    if (!Ns || !xmlStrEqual(Ns->href, X(URI))) {
      Ns = nullptr;
      Declare = true;
    }
  } else {
    Ns = Scope ? xmlSearchNsByHref(H.Doc, Scope, X(URI)) : nullptr;
    // A prefixed binding of the URI is acceptable only with doAutoPrefix. Otherwise just a default
    // namespace will do, because the caller asked for a name without a prefix.
    if (Ns && Ns->prefix && !H.Options.Contains(doAutoPrefix)) Ns = nullptr;
    if (!Ns) {
      Declare = true;
      if (H.Options.Contains(doAutoPrefix))
        for (int32_t I = 1;; ++I) {
          // Takes the first free name: with NS1 and NS2 in scope the new prefix is NS3. Without a
          // Scope it is NS1.
          Prefix = "NS" + std::to_string(I);
          if (!PrefixInScope(H.Doc, Scope, Prefix)) break;
        }
    }
  }
  // Tested before the node is made, so that nothing has to be released when it raises.
  if (Declare && !H.Options.Contains(doNamespaceDecl))
    throw EXMLDocError(Format(u"Namespace \"%s\" is not declared", {NamespaceURI}));
  xmlNodePtr N = xmlNewDocNode(H.Doc, nullptr, X(Local), nullptr);
  if (!N) throw EOutOfMemory(u"Out of memory");
  if (Declare) {
    // The declaration sits on N itself, so it goes wherever N is placed. N is linked nowhere yet,
    // which is why the failure branch has to free it.
    Ns = xmlNewNs(N, X(URI), Prefix.empty() ? nullptr : X(Prefix));
    if (!Ns) {
      xmlFreeNode(N);
      throw EXMLDocError(Format(u"Invalid namespace \"%s\"", {NamespaceURI}));
    }
  }
  if (Ns) xmlSetNs(N, Ns);
  return N;
}

// A live view of the children or attributes of one node. Nothing is cached: each access walks the
// links again, so edits show at once, and a loop over Count and Nodes costs a full walk per step.
class TXMLNodeList : public TInterfacedObject, public IXMLNodeList {
 public:
  TXMLNodeList(TDocHolderPtr Doc, xmlNodePtr Owner, bool Attributes)
      : FDoc(std::move(Doc)), FOwner(Owner), FAttributes(Attributes) {}

  int32_t Count() override { return static_cast<int32_t>(Items().size()); }

  IXMLNodeRef Nodes(int32_t Index) override {
    std::vector<xmlNodePtr> L = Items();
    if (Index < 0 || Index >= static_cast<int32_t>(L.size()))
      throw EListError(Format(u"List index out of bounds (%d)", {Index}));
    return WrapNode(FDoc, L[static_cast<size_t>(Index)]);
  }

  IXMLNodeRef FindNode(const String& NodeName) override {
    int32_t I = IndexOf(NodeName);
    return I < 0 ? IXMLNodeRef() : Nodes(I);
  }

  // Compares the name as libxml2 stores it, which for an element with a bound prefix is the local
  // part: p:item is found as "item". The first match wins.
  int32_t IndexOf(const String& NodeName) override {
    std::vector<xmlNodePtr> L = Items();
    for (size_t I = 0; I < L.size(); ++I)
      if (FromX(L[I]->name) == NodeName) return static_cast<int32_t>(I);
    return -1;
  }

  IXMLNodeRef First() override {
    std::vector<xmlNodePtr> L = Items();
    return L.empty() ? IXMLNodeRef() : WrapNode(FDoc, L.front());
  }

  IXMLNodeRef Last() override {
    std::vector<xmlNodePtr> L = Items();
    return L.empty() ? IXMLNodeRef() : WrapNode(FDoc, L.back());
  }

  int32_t Add(const IXMLNodeRef& Node) override;
  void Insert(int32_t Index, const IXMLNodeRef& Node) override;
  int32_t Remove(const IXMLNodeRef& Node) override;

  void Delete(int32_t Index) override {
    std::vector<xmlNodePtr> L = Items();
    if (Index < 0 || Index >= static_cast<int32_t>(L.size()))
      throw EListError(Format(u"List index out of bounds (%d)", {Index}));
    Detach(L[static_cast<size_t>(Index)]);
  }

 private:
  void CheckChild(xmlNodePtr N);
  // Takes N out without freeing it. An attribute cannot be a child of Limbo, so it goes to
  // FreeAttrs; xmlUnlinkNode clears its parent, which tells the holder's destructor to free it.
  // Other nodes move to Limbo through LinkChild, which also does the unlinking and the Changed
  // call.
  void Detach(xmlNodePtr N) {
    if (FAttributes) {
      FDoc->Changed();
      xmlUnlinkNode(N);
      FDoc->FreeAttrs.push_back(reinterpret_cast<xmlAttrPtr>(N));
    } else {
      LinkChild(*FDoc, LimboOf(*FDoc), nullptr, N);
    }
  }

  // Returns a snapshot in document order, so callers may relink nodes afterwards without upsetting
  // a walk. A null owner gives an empty list.
  std::vector<xmlNodePtr> Items() const {
    std::vector<xmlNodePtr> R;
    if (!FOwner) return R;
    if (FAttributes) {
      // Only the element structure has a properties field; reading it from another node type would
      // read foreign memory.
      if (FOwner->type == XML_ELEMENT_NODE)
        for (xmlAttrPtr A = FOwner->properties; A; A = A->next) R.push_back(reinterpret_cast<xmlNodePtr>(A));
    } else {
      // FOwner may be the document itself, since xmlDoc begins with the same fields as xmlNode,
      // children among them.
      for (xmlNodePtr C = FOwner->children; C; C = C->next) R.push_back(C);
    }
    return R;
  }

  TDocHolderPtr FDoc;
  xmlNodePtr FOwner;
  bool FAttributes;
};

// A thin handle on one libxml2 node. Several wrappers can stand for the same node, so identity is
// asked of IsSameNode, not of the references.
class TXMLNode : public TInterfacedObject, public IXMLNode {
 public:
  TXMLNode(TDocHolderPtr Doc, xmlNodePtr Node) : FDoc(std::move(Doc)), FNode(Node) {}

  xmlNodePtr Handle() const { return FNode; }
  const TDocHolderPtr& Doc() const { return FDoc; }

  String NodeName() override {
    switch (FNode->type) {
      case XML_TEXT_NODE: return u"#text";
      case XML_CDATA_SECTION_NODE: return u"#cdata-section";
      case XML_COMMENT_NODE: return u"#comment";
      default:
        if ((FNode->type == XML_ELEMENT_NODE || FNode->type == XML_ATTRIBUTE_NODE) && FNode->ns && FNode->ns->prefix)
          return FromX(FNode->ns->prefix) + u":" + FromX(FNode->name);
        return FromX(FNode->name);
    }
  }

  String Prefix() override {
    // The ns field is consulted for elements and attributes alone. A default namespace has a null
    // prefix, which FromX turns into an empty string.
    if ((FNode->type != XML_ELEMENT_NODE && FNode->type != XML_ATTRIBUTE_NODE) || !FNode->ns) return String();
    return FromX(FNode->ns->prefix);
  }

  String NamespaceURI() override {
    if ((FNode->type != XML_ELEMENT_NODE && FNode->type != XML_ATTRIBUTE_NODE) || !FNode->ns) return String();
    return FromX(FNode->ns->href);
  }

  String LocalName() override {
    if (FNode->type != XML_ELEMENT_NODE && FNode->type != XML_ATTRIBUTE_NODE) return NodeName();
    String Name = FromX(FNode->name);
    // A prefix the text did not declare stays in the name: the local name is after it.
    if (!FNode->ns) {
      // For an undeclared p:item, NodeName gives "p:item", Prefix is empty and this returns
      // "item".
      size_t Colon = Name.find(u':');
      if (Colon != String::npos) return Name.substr(Colon + 1);
    }
    return Name;
  }

  TNodeType NodeType() override { return MapType(FNode->type); }

  String Text() override { return NodeText(FNode); }

  void SetText(const String& Value) override {
    FDoc->Changed();
    std::string V = UTF16ToUTF8(Value);
    if (FNode->type == XML_ELEMENT_NODE || FNode->type == XML_ATTRIBUTE_NODE) {
      // Literal text: drop the children, then add one text node (no entity parsing).
      xmlNodePtr C = FNode->children;
      while (C) {
        xmlNodePtr Next = C->next;
        xmlUnlinkNode(C);
        xmlFreeNode(C);
        C = Next;
      }
      FNode->children = FNode->last = nullptr;
      // Empty text leaves the node without children, so HasChildNodes is then false.
      if (V.empty()) return;
      // The text is stored as it is and escaped only on output: "a & b" is kept in that form and
      // written as "a &amp; b".
      xmlNodePtr T = xmlNewDocTextLen(FNode->doc, X(V), static_cast<int>(V.size()));
      if (!T) throw EOutOfMemory(u"Out of memory");
      T->parent = FNode;
      FNode->children = FNode->last = T;
    } else {
      // Text, CDATA and comment nodes hold their content directly, so it is cleared and then
      // refilled with the raw bytes.
      xmlNodeSetContentLen(FNode, nullptr, 0);
      xmlNodeAddContentLen(FNode, X(V), static_cast<int>(V.size()));
    }
  }

  bool IsTextElement() override {
    // First child equal to last child means exactly one child. An empty element, or one with text
    // next to a child element, gives false.
    return FNode->type == XML_ELEMENT_NODE && FNode->children && FNode->children == FNode->last &&
           (FNode->children->type == XML_TEXT_NODE || FNode->children->type == XML_CDATA_SECTION_NODE);
  }

  bool HasChildNodes() override { return FNode->children != nullptr; }

  IXMLNodeRef ParentNode() override {
    // The root element has the document as its parent in libxml2, and a parked node has Limbo;
    // both are reported as having no parent.
    if (!FNode->parent || FNode->parent->type == XML_DOCUMENT_NODE || InLimbo(*FDoc, FNode)) return IXMLNodeRef();
    return WrapNode(FDoc, FNode->parent);
  }

  IXMLNodeRef PreviousSibling() override {
    // An attribute's links lead to other attributes, and in Limbo they lead to unrelated parked
    // nodes, so neither counts as having siblings.
    if (FNode->type == XML_ATTRIBUTE_NODE || InLimbo(*FDoc, FNode)) return IXMLNodeRef();
    return WrapNode(FDoc, FNode->prev);
  }

  IXMLNodeRef NextSibling() override {
    if (FNode->type == XML_ATTRIBUTE_NODE || InLimbo(*FDoc, FNode)) return IXMLNodeRef();
    return WrapNode(FDoc, FNode->next);
  }

  bool IsSameNode(const IXMLNodeRef& Other) override;
  uint64_t DocumentGeneration() override { return FDoc->Generation; }

  IXMLNodeListRef ChildNodes() override { return MakeRef<TXMLNodeList>(FDoc, FNode, false); }
  IXMLNodeListRef AttributeNodes() override { return MakeRef<TXMLNodeList>(FDoc, FNode, true); }

  Variant Attributes(const String& AttrName) override {
    // Null means the attribute is missing, while an attribute that is present but empty gives an
    // empty string. xmlHasProp matches the name without regard to namespaces.
    if (FNode->type != XML_ELEMENT_NODE) return Null();
    xmlAttrPtr A = xmlHasProp(FNode, X(UTF16ToUTF8(AttrName)));
    if (!A) return Null();
    return Variant(NodeText(reinterpret_cast<xmlNodePtr>(A)));
  }

  void SetAttribute(const String& AttrName, const Variant& Value) override {
    if (FNode->type != XML_ELEMENT_NODE) throw EXMLDocError(u"Only elements have attributes");
    FDoc->Changed();
    std::string N = UTF16ToUTF8(AttrName);
    // A Null value asks for removal and does nothing to the tree if the attribute is absent,
    // though the generation has moved on by then. Other values are stored as text, creating the
    // attribute or replacing its value.
    if (VarIsNull(Value)) {
      if (xmlAttrPtr A = xmlHasProp(FNode, X(N))) xmlRemoveProp(A);
      return;
    }
    xmlSetProp(FNode, X(N), X(UTF16ToUTF8(VarToStr(Value))));
  }

  bool HasAttribute(const String& AttrName) override {
    return FNode->type == XML_ELEMENT_NODE && xmlHasProp(FNode, X(UTF16ToUTF8(AttrName))) != nullptr;
  }

  Variant ChildValues(const String& Name) override {
    // Looks at direct child elements only and returns the text of the first whose stored name
    // matches; with no match the result is Null, not an empty string.
    std::string N = UTF16ToUTF8(Name);
    for (xmlNodePtr C = FNode->children; C; C = C->next)
      if (C->type == XML_ELEMENT_NODE && C->name && N == reinterpret_cast<const char*>(C->name))
        return Variant(NodeText(C));
    return Null();
  }

  IXMLNodeRef AddChild(const String& TagName) override {
    if (FNode->type != XML_ELEMENT_NODE) throw EXMLDocError(u"Only elements have child elements");
    // The tag name is used whole: a colon is not split off and no namespace is assigned, unlike in
    // the overload below.
    xmlNodePtr N = xmlNewDocNode(FDoc->Doc, nullptr, X(UTF16ToUTF8(TagName)), nullptr);
    if (!N) throw EXMLDocError(Format(u"Invalid element name \"%s\"", {TagName}));
    FDoc->Changed();
    // Calling libxml2 directly is enough here, as it merges only text nodes and N is an element.
    xmlAddChild(FNode, N);
    return WrapNode(FDoc, N);
  }

  IXMLNodeRef AddChild(const String& TagName, const String& NamespaceURI) override {
    if (FNode->type != XML_ELEMENT_NODE) throw EXMLDocError(u"Only elements have child elements");
    // This node serves as the scope, so declarations on it and its ancestors are reused before a
    // new one is considered.
    xmlNodePtr N = NewElement(*FDoc, FNode, TagName, NamespaceURI);
    LinkChild(*FDoc, FNode, nullptr, N);
    return WrapNode(FDoc, N);
  }

  void DeclareNamespace(const String& Prefix, const String& URI) override {
    if (FNode->type != XML_ELEMENT_NODE) throw EXMLDocError(u"Only elements declare namespaces");
    std::string P = UTF16ToUTF8(Prefix), U = UTF16ToUTF8(URI);
    if (U.empty()) throw EXMLDocError(u"A namespace needs a URI");
    if (!P.empty() && xmlValidateNCName(X(P), 0) != 0)
      throw EXMLDocError(Format(u"Invalid namespace prefix \"%s\"", {Prefix}));
    // Only this element's own declarations are searched; one on an ancestor may be hidden by a new
    // one. Repeating a declaration changes nothing, not even the generation. A different URI is
    // refused, since elements already using the prefix point at that record.
    for (xmlNsPtr Ns = FNode->nsDef; Ns; Ns = Ns->next)
      if (P.empty() ? !Ns->prefix : xmlStrEqual(Ns->prefix, X(P))) {
        if (xmlStrEqual(Ns->href, X(U))) return;
        throw EXMLDocError(Format(u"Prefix \"%s\" is declared for another namespace", {Prefix}));
      }
    FDoc->Changed();
    if (!xmlNewNs(FNode, X(U), P.empty() ? nullptr : X(P))) throw EOutOfMemory(u"Out of memory");
  }

  IXMLNodeRef CloneNode(bool Deep) override {
    if (FNode->type == XML_ATTRIBUTE_NODE) {
      // With no target element the copy belongs to nobody, so FreeAttrs takes it over until it is
      // added somewhere.
      xmlAttrPtr A = xmlCopyProp(nullptr, reinterpret_cast<xmlAttrPtr>(FNode));
      if (!A) throw EOutOfMemory(u"Out of memory");
      FDoc->FreeAttrs.push_back(A);
      return WrapNode(FDoc, reinterpret_cast<xmlNodePtr>(A));
    }
    if (FNode->type == XML_DOCUMENT_NODE) throw EXMLDocError(u"A document is not cloned as a node");
    // Mode 1 copies the whole subtree. Mode 2 copies the node with its attributes and namespaces
    // but none of its children.
    xmlNodePtr N = xmlDocCopyNode(FNode, FDoc->Doc, Deep ? 1 : 2);
    if (!N) throw EOutOfMemory(u"Out of memory");
    // The clone starts out parked, so it has no parent until the caller places it.
    LinkChild(*FDoc, LimboOf(*FDoc), nullptr, N);
    return WrapNode(FDoc, N);
  }

  String XML() override {
    xmlBufferPtr Buf = xmlBufferCreate();
    if (!Buf) throw EOutOfMemory(u"Out of memory");
    xmlNodeDump(Buf, FDoc->Doc, FNode, 0, FDoc->Options.Contains(doNodeAutoIndent) ? 1 : 0);
    // The text is copied out before the buffer that owns it is freed.
    String R = FromX(xmlBufferContent(Buf));
    xmlBufferFree(Buf);
    return R;
  }

 private:
  TDocHolderPtr FDoc;
  xmlNodePtr FNode;
};

IXMLNodeRef WrapNode(const TDocHolderPtr& Doc, xmlNodePtr Node) {
  // A null node gives a null reference, so callers can pass links such as next or prev straight
  // through.
  if (!Node) return IXMLNodeRef();
  return MakeRef<TXMLNode>(Doc, Node);
}

bool TXMLNode::IsSameNode(const IXMLNodeRef& Other) {
  // A null reference, or another implementation of the interface, fails the cast and compares as
  // different.
  auto* N = dynamic_cast<TXMLNode*>(Other.get());
  return N && N->FNode == FNode;
}

// The gate for nodes passed in from callers: a null or foreign node is refused before its pointer
// is used.
xmlNodePtr HandleOf(const IXMLNodeRef& Node, const TDocHolderPtr& Doc) {
  auto* N = dynamic_cast<TXMLNode*>(Node.get());
  if (!N) throw EXMLDocError(u"Invalid node");
  // Holders are compared, not documents. A node kept from before a new Parse therefore counts as
  // foreign, even if it came from the same TXMLDocument.
  if (N->Doc().get() != Doc.get()) throw EXMLDocError(u"The node belongs to another document");
  return N->Handle();
}

int32_t TXMLNodeList::Add(const IXMLNodeRef& Node) {
  xmlNodePtr N = HandleOf(Node, FDoc);
  if (FAttributes) {
    if (N->type != XML_ATTRIBUTE_NODE || FOwner->type != XML_ELEMENT_NODE)
      throw EXMLDocError(u"Only attribute nodes can be added to an element's attributes");
    xmlAttrPtr A = reinterpret_cast<xmlAttrPtr>(N);
    FDoc->Changed();
    // Taken off its old element before the search for a namesake, so that an attribute added again
    // to the same element does not find itself.
    if (A->parent) xmlUnlinkNode(N);
    A->parent = FOwner;
    A->next = nullptr;
    A->prev = nullptr;
    // An attribute of the same name is replaced where it stands.
    if (xmlAttrPtr Old = xmlHasProp(FOwner, A->name)) {
      A->prev = Old->prev;
      A->next = Old->next;
      if (Old->prev)
        Old->prev->next = A;
      else
        FOwner->properties = A;
      if (Old->next) Old->next->prev = A;
      Old->prev = Old->next = nullptr;
      Old->parent = nullptr;
      FDoc->FreeAttrs.push_back(Old);  // references to it may still be held
    } else if (!FOwner->properties) {
      FOwner->properties = A;
    } else {
      xmlAttrPtr P = FOwner->properties;
      while (P->next) P = P->next;
      P->next = A;
      A->prev = P;
    }
    // The element owns A from here on and frees it, so the list must not keep a pointer to it.
    std::erase(FDoc->FreeAttrs, A);
  } else {
    CheckChild(N);
    LinkChild(*FDoc, FOwner, nullptr, N);
  }
  return Count() - 1;
}

void TXMLNodeList::CheckChild(xmlNodePtr N) {
  if (N->type == XML_ATTRIBUTE_NODE) throw EXMLDocError(u"An attribute is not a child node");
  // A document takes one root element. The second comparison lets the present root through, so it
  // can be moved among the document's comments and other children.
  if (FOwner->type == XML_DOCUMENT_NODE && N->type == XML_ELEMENT_NODE && xmlDocGetRootElement(FDoc->Doc) &&
      xmlDocGetRootElement(FDoc->Doc) != N)
    throw EXMLDocError(u"The document has a root element already");
}

void TXMLNodeList::Insert(int32_t Index, const IXMLNodeRef& Node) {
  xmlNodePtr N = HandleOf(Node, FDoc);
  if (FAttributes) throw EXMLDocError(u"Attributes have no order to insert at");
  CheckChild(N);
  std::vector<xmlNodePtr> L = Items();
  if (Index < 0 || Index > static_cast<int32_t>(L.size()))
    throw EListError(Format(u"List index out of bounds (%d)", {Index}));
  // Index may equal the child count, which means the end: with three children, 3 gives a null
  // Before. The index counts N itself if it is already here, so moving A to 2 in A, B, C puts it
  // before C and gives B, A, C.
  xmlNodePtr Before = Index < static_cast<int32_t>(L.size()) ? L[static_cast<size_t>(Index)] : nullptr;
  // N already stands there. Linking it before itself would make its next pointer lead back to N.
  if (Before == N) return;
  LinkChild(*FDoc, FOwner, Before, N);
}

int32_t TXMLNodeList::Remove(const IXMLNodeRef& Node) {
  xmlNodePtr N = HandleOf(Node, FDoc);
  // Searching the snapshot first means that a node from elsewhere in the document gives -1 and
  // stays where it is.
  std::vector<xmlNodePtr> L = Items();
  for (size_t I = 0; I < L.size(); ++I)
    if (L[I] == N) {
      Detach(N);
      return static_cast<int32_t>(I);
    }
  return -1;
}

// Entities outside the document are never fetched, whatever the document declares.
xmlParserInputPtr RefuseEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

// Keeps libxml2 from printing errors; Parse reads the last one from the parser context instead.
void IgnoreStructuredError(void*, xmlErrorPtr) {}

}  // namespace

TXMLDocument::TXMLDocument() = default;
// Gives up only the document's own share of the holder; nodes and lists still held elsewhere keep
// the tree alive.
TXMLDocument::~TXMLDocument() = default;

bool TXMLDocument::Active() const { return FDoc != nullptr; }

void TXMLDocument::SetOptions(TXMLDocOptions Value) {
  FOptions = Value;
  if (FDoc) FDoc->Options = Value;
}

// Switching on creates an empty document without a root. Switching off drops the tree, and
// switching on again starts a new one and does not bring the old one back.
void TXMLDocument::SetActive(bool Value) {
  if (Value == Active()) return;
  if (Value)
    EnsureDoc();
  else
    FDoc.reset();
}

namespace {
// libxml2 sets up its global state once, before the first document of any thread.
void InitLibXml() {
  // A function-local static is initialised exactly once even when threads race for it; the comma
  // expression just gives it a value.
  static const bool Done = (xmlInitParser(), true);
  (void)Done;
}
}  // namespace

// Activates the document if needed. FDoc is set only after the new holder is complete, so a
// failure leaves the document inactive.
TXMLDocument::TDocHolder& TXMLDocument::EnsureDoc() {
  InitLibXml();
  if (!FDoc) {
    auto H = std::make_shared<TDocHolder>();
    H->Doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (!H->Doc) throw EOutOfMemory(u"Out of memory");
    H->Options = FOptions;
    H->Changed();
    FDoc = std::move(H);
  }
  return *FDoc;
}

// Asking for the version does not activate the document, whereas setting it does.
String TXMLDocument::Version() { return FDoc ? FromX(FDoc->Doc->version) : String(); }

void TXMLDocument::SetVersion(const String& Value) {
  xmlDocPtr D = EnsureDoc().Doc;
  // The document owns this string, so the old one is freed and the new one is a copy from
  // libxml2's allocator, which xmlFreeDoc can release later.
  if (D->version) xmlFree(const_cast<xmlChar*>(D->version));
  D->version = xmlStrdup(X(UTF16ToUTF8(Value)));
}

String TXMLDocument::Encoding() { return FDoc ? FromX(FDoc->Doc->encoding) : String(); }

void TXMLDocument::SetEncoding(const String& Value) {
  xmlDocPtr D = EnsureDoc().Doc;
  if (D->encoding) xmlFree(const_cast<xmlChar*>(D->encoding));
  // Null stands for no encoding, in which case DumpDoc writes UTF-8.
  D->encoding = Value.empty() ? nullptr : xmlStrdup(X(UTF16ToUTF8(Value)));
}

IXMLNodeRef TXMLDocument::DocumentElement() {
  if (!FDoc) return IXMLNodeRef();
  return WrapNode(FDoc, xmlDocGetRootElement(FDoc->Doc));
}

void TXMLDocument::SetDocumentElement(const IXMLNodeRef& Node) {
  // Guarantees a holder for HandleOf to compare with. On an inactive document that holder is brand
  // new, so a node made earlier is refused as foreign.
  EnsureDoc();
  xmlNodePtr N = HandleOf(Node, FDoc);
  if (N->type != XML_ELEMENT_NODE) throw EXMLDocError(u"The document element must be an element");
  FDoc->Changed();
  // N may come from Limbo or from deep inside the tree. If it is the present root, it is gone
  // before xmlDocSetRootElement looks, and no old root is returned.
  xmlUnlinkNode(N);
  xmlNodePtr Old = xmlDocSetRootElement(FDoc->Doc, N);
  // The old root stays alive out of the tree: references to it may still be held.
  if (Old && Old != N) LinkChild(*FDoc, LimboOf(*FDoc), nullptr, Old);
  // LinkChild does this for other placements, but N was placed by libxml2 here, so its namespaces
  // have to be settled separately.
  xmlReconciliateNs(FDoc->Doc, N);
}

IXMLNodeListRef TXMLDocument::ChildNodes() {
  EnsureDoc();
  return MakeRef<TXMLNodeList>(FDoc, reinterpret_cast<xmlNodePtr>(FDoc->Doc), false);
}

IXMLNodeRef TXMLDocument::AddChild(const String& TagName) {
  // The first call creates the root and later calls add below it: "a" and then "b" gives b inside
  // a.
  IXMLNodeRef Root = DocumentElement();
  if (Root) return Root->AddChild(TagName);
  IXMLNodeRef N = CreateElement(TagName);
  SetDocumentElement(N);
  return N;
}

IXMLNodeRef TXMLDocument::CreateElement(const String& TagName) { return CreateNode(TagName, ntElement); }

IXMLNodeRef TXMLDocument::CreateElement(const String& TagName, const String& NamespaceURI) {
  TDocHolder& H = EnsureDoc();
  // No scope exists yet, so a prefix without a URI is refused, and a URI has to be declared on the
  // element itself, which requires doNamespaceDecl.
  xmlNodePtr N = NewElement(H, nullptr, TagName, NamespaceURI);
  LinkChild(H, LimboOf(H), nullptr, N);
  return WrapNode(FDoc, N);
}

IXMLNodeRef TXMLDocument::CreateNode(const String& NameOrData, TNodeType NodeType) {
  xmlDocPtr D = EnsureDoc().Doc;
  // Serves as the name of an element or attribute and as the content of the other kinds.
  std::string S = UTF16ToUTF8(NameOrData);
  xmlNodePtr N = nullptr;
  switch (NodeType) {
    case ntElement: N = xmlNewDocNode(D, nullptr, X(S), nullptr); break;
    case ntAttribute: N = reinterpret_cast<xmlNodePtr>(xmlNewDocProp(D, X(S), nullptr)); break;
    case ntText: N = xmlNewDocTextLen(D, X(S), static_cast<int>(S.size())); break;
    case ntCData: N = xmlNewCDataBlock(D, X(S), static_cast<int>(S.size())); break;
    case ntComment: N = xmlNewDocComment(D, X(S)); break;
    default: throw EXMLDocError(u"Unsupported node type");
  }
  if (!N) throw EXMLDocError(Format(u"Unable to create node \"%s\"", {NameOrData}));
  // Kept out of the tree until placed, and freed with the document when never placed.
  if (NodeType == ntAttribute)
    FDoc->FreeAttrs.push_back(reinterpret_cast<xmlAttrPtr>(N));
  else
    LinkChild(*FDoc, LimboOf(*FDoc), nullptr, N);
  return WrapNode(FDoc, N);
}

void TXMLDocument::Parse(const char* Data, int64_t Size, const char* Encoding) {
  InitLibXml();
  // The old tree is let go before parsing, so a failed load leaves the document inactive rather
  // than with its former content.
  FDoc.reset();
  // xmlCtxtReadMemory takes the size as an int, and a larger value would be cut by the cast below.
  if (Size > INT32_MAX) throw EDOMParseError(u"The document is too large");
  xmlParserCtxtPtr Ctxt = xmlNewParserCtxt();
  if (!Ctxt) throw EOutOfMemory(u"Out of memory");
  // Errors are reported through the exception below, not on stderr; external entities
  // and the external subset are refused. Without XML_PARSE_NOENT, XML_PARSE_DTDLOAD and
  // XML_PARSE_HUGE, libxml2 keeps its entity-amplification limits.
  Ctxt->sax->serror = IgnoreStructuredError;
  Ctxt->sax->error = nullptr;
  Ctxt->sax->warning = nullptr;
  Ctxt->sax->resolveEntity = RefuseEntity;
  Ctxt->sax->externalSubset = nullptr;
  // A null Encoding lets libxml2 work it out from the byte order mark or the declaration; a given
  // one overrides the declaration. XML_PARSE_NOBLANKS drops ignorable blank text between elements,
  // so indentation does not come back as text nodes.
  xmlDocPtr D =
      xmlCtxtReadMemory(Ctxt, Data, static_cast<int>(Size), nullptr, Encoding, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
  if (!D || !Ctxt->wellFormed) {
    String Reason;
    // Copied along with the line number before the parser context, which owns the error, is freed.
    // Trim removes the line end that libxml2 puts on its messages.
    if (Ctxt->lastError.message) Reason = Trim(UTF8ToUTF16(Ctxt->lastError.message));
    int Line = Ctxt->lastError.line;
    if (D) xmlFreeDoc(D);
    xmlFreeParserCtxt(Ctxt);
    if (Reason.empty()) Reason = u"The document could not be parsed";
    throw EDOMParseError(Format(u"%s (line %d)", {Reason, Line}));
  }
  xmlFreeParserCtxt(Ctxt);
  auto H = std::make_shared<TDocHolder>();
  H->Doc = D;
  H->Options = FOptions;
  H->Changed();
  FDoc = std::move(H);
}

void TXMLDocument::LoadFromXML(const String& XMLText) {
  // The text is UTF-16 already: its bytes are UTF-8 whatever the declaration says.
  std::string S = UTF16ToUTF8(XMLText);
  Parse(S.data(), static_cast<int64_t>(S.size()), "UTF-8");
}

void TXMLDocument::LoadFromStream(TStream& Stream) {
  std::string Bytes;
  char Buf[65536];
  for (;;) {
    int64_t N = Stream.Read(Buf, sizeof(Buf));
    // Zero ends the stream and a negative count is treated the same way. The pieces are joined
    // first because Parse needs one contiguous block.
    if (N <= 0) break;
    Bytes.append(Buf, static_cast<size_t>(N));
  }
  // No encoding is passed, since raw bytes may carry their own declaration.
  Parse(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

void TXMLDocument::LoadFromFile(const String& FileName) {
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(F);
}

namespace {
std::string DumpDoc(xmlDocPtr D) {
  xmlChar* Mem = nullptr;
  int Len = 0;
  // Saved bytes follow the document's own encoding. If libxml2 produces no buffer, the result is
  // an empty string.
  const char* Enc = D->encoding ? reinterpret_cast<const char*>(D->encoding) : "UTF-8";
  xmlDocDumpFormatMemoryEnc(D, &Mem, &Len, Enc, 1);
  std::string R;
  if (Mem) {
    R.assign(reinterpret_cast<const char*>(Mem), static_cast<size_t>(Len));
    xmlFree(Mem);
  }
  return R;
}
}  // namespace

String TXMLDocument::XML() {
  if (!FDoc) return String();
  xmlChar* Mem = nullptr;
  int Len = 0;
  // Asks for UTF-8 whatever encoding the document names, because the bytes are decoded as UTF-8
  // just below.
  xmlDocDumpFormatMemoryEnc(FDoc->Doc, &Mem, &Len, "UTF-8", 1);
  String R;
  if (Mem) {
    R = UTF8ToUTF16(std::string_view(reinterpret_cast<const char*>(Mem), static_cast<size_t>(Len)));
    xmlFree(Mem);
  }
  return R;
}

void TXMLDocument::SaveToStream(TStream& Stream) {
  // Saving an inactive document activates it and writes an empty one, while XML() returns an empty
  // string in that case.
  std::string S = DumpDoc(EnsureDoc().Doc);
  Stream.WriteBuffer(S.data(), static_cast<int64_t>(S.size()));
}

void TXMLDocument::SaveToFile(const String& FileName) {
  TFileStream F(FileName, fmCreate);
  SaveToStream(F);
}
