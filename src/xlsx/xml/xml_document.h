// TXMLDocument: an element tree that the package writers build and then serialise through a
// TXMLWriter. The document owns every node; a TXMLNode* stays valid until its node is removed
// (RemoveChild hands ownership back) or the document is destroyed. Children keep their order
// and attributes the order in which they were first set.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/stream.h"
#include "xlsx/xml/xml_writer.h"
#include "xlsx/xml/xml_writer_settings.h"

namespace tabulon::xml {

enum class TXMLNodeType {
  ntDocument,
  ntDocType,
  ntXMLDeclaration,
  ntElement,
  ntAttribute,
  ntText,
  ntEntityReference,
  ntCData,
  ntComment,
  ntProcessingInstruction
};

class TXMLNode {
 public:
  using TAttribute = std::pair<std::u16string, std::u16string>;

  // Name: element name, processing-instruction target, entity name. Value: text of text,
  // CDATA, comment, document-type and processing-instruction nodes.
  TXMLNode(TXMLNodeType aNodeType, std::u16string_view aNodeName, std::u16string_view aNodeValue);

  TXMLNodeType NodeType() const { return fNodeType; }
  const std::u16string& NodeName() const { return fNodeName; }
  const std::u16string& NodeValue() const { return fNodeValue; }
  void SetNodeValue(std::u16string_view aValue) { fNodeValue = aValue; }
  TXMLNode* ParentNode() const { return fParentNode; }

  // Attributes: set appends a new name at the end, replaces the value of an existing one.
  void SetAttribute(std::u16string_view aName, std::u16string_view aValue);
  bool HasAttribute(std::u16string_view aName) const;
  // The value, or "" when absent.
  std::u16string GetAttribute(std::u16string_view aName) const;
  bool DeleteAttribute(std::u16string_view aName);
  const std::vector<TAttribute>& Attributes() const { return fAttributes; }

  // Children.
  int ChildCount() const { return static_cast<int>(fChildren.size()); }
  bool HasChildNodes() const { return !fChildren.empty(); }
  TXMLNode* Child(int aIndex) const { return fChildren.at(aIndex).get(); }
  TXMLNode* FirstChild() const { return fChildren.empty() ? nullptr : fChildren.front().get(); }
  int IndexOf(const TXMLNode* aChild) const;
  // Appends a node (taking it over); returns it.
  TXMLNode* AppendChild(std::unique_ptr<TXMLNode> aNewChild);
  // Inserts before aRefChild (a child of this node; null appends); returns the new node.
  TXMLNode* InsertBefore(std::unique_ptr<TXMLNode> aNewChild, TXMLNode* aRefChild);
  // Removes a child and hands it back; null when aOldChild is not a child of this node.
  std::unique_ptr<TXMLNode> RemoveChild(TXMLNode* aOldChild);
  void DeleteChildren();
  // Appends a new element / text node.
  TXMLNode* AddChild(std::u16string_view aElementName);
  TXMLNode* AddText(std::u16string_view aText);
  // Concatenated text of the descendants (for a text-like node, its value).
  std::u16string Text() const;
  // Replaces all children by one text node (none for an empty text).
  void SetText(std::u16string_view aText);
  // First child element with that name, or null.
  TXMLNode* SelectNode(std::u16string_view aName) const;
  // Path of names separated by "/": each step takes the first child element of that name or
  // appends a new one. Returns the last.
  TXMLNode* SelectNodeCreate(std::u16string_view aPath);

 private:
  TXMLNodeType fNodeType;
  std::u16string fNodeName;
  std::u16string fNodeValue;
  TXMLNode* fParentNode = nullptr;
  std::vector<TAttribute> fAttributes;
  std::vector<std::unique_ptr<TXMLNode>> fChildren;
};

class TXMLDocument {
 public:
  // With aRootNodeName: a root element of that name; with aAddUTF8Declaration also a
  // declaration node (version "1.0", encoding "utf-8", standalone "yes") before it.
  explicit TXMLDocument(std::u16string_view aRootNodeName = u"", bool aAddUTF8Declaration = false);
  TXMLDocument(const TXMLDocument&) = delete;
  TXMLDocument& operator=(const TXMLDocument&) = delete;

  // The document node: holds the declaration and the root element.
  TXMLNode* Node() { return fNode.get(); }
  const TXMLNode* Node() const { return fNode.get(); }
  // The first element child of the document node, or null.
  TXMLNode* DocumentElement() const;
  // Replaces the root element (or appends one).
  TXMLNode* SetDocumentElement(std::u16string_view aElementName);

  static std::unique_ptr<TXMLNode> CreateElement(std::u16string_view aName);
  static std::unique_ptr<TXMLNode> CreateTextNode(std::u16string_view aText);
  static std::unique_ptr<TXMLNode> CreateCDATASection(std::u16string_view aText);
  static std::unique_ptr<TXMLNode> CreateComment(std::u16string_view aText);
  static std::unique_ptr<TXMLNode> CreateProcessingInstruction(std::u16string_view aTarget,
                                                               std::u16string_view aContent);
  static std::unique_ptr<TXMLNode> CreateDocType(std::u16string_view aRawText);
  static std::unique_ptr<TXMLNode> CreateEntityReference(std::u16string_view aName);
  static std::unique_ptr<TXMLNode> CreateXMLDeclaration(std::u16string_view aVersion,
                                                        std::u16string_view aEncoding,
                                                        std::u16string_view aStandAlone);

  TXMLDocumentWriterSettings& WriterSettings() { return fWriterSettings; }

  // The whole document onto aStream (not owned) with the document's settings and the encoding
  // named by its declaration (UTF-8 when none is named).
  void SaveToStream(platform::TStream& aStream) const;
  void SaveToFile(const std::string& aFileName) const;
  // UTF-8 bytes, never with a byte-order mark, line break lbCRLF.
  std::string XML_UTF8() const;
  // UTF-16 text, line break lbCRLF.
  std::u16string XML() const;
  // Into a writer the caller prepared (its settings are used as they are).
  void SaveToWriter(TXMLWriter& aWriter) const;

 private:
  std::unique_ptr<TXMLNode> fNode;
  TXMLDocumentWriterSettings fWriterSettings;
};

// Writes one node and its subtree.
void WriteXMLNode(const TXMLNode& aNode, TXMLWriter& aWriter);

}  // namespace tabulon::xml
