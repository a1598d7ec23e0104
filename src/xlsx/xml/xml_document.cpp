/*
 * Builds and serialises an in-memory XML tree. Each TXMLNode owns its children through a vector of
 * unique_ptrs, and each child keeps a raw back-pointer to its parent, which is set on insert and
 * cleared on removal. TXMLDocument holds one document node whose children are the declaration and
 * the root element; the static Create* factories make detached nodes that the caller then inserts.
 * WriteXMLNode walks the tree depth-first and turns each node into the matching TXMLWriter calls.
 * The save methods prepare a writer (settings, encoding, BOM, then InitStream), call SaveToWriter
 * and finish with ReleaseDocument.
 */
#include "xlsx/xml/xml_document.h"

#include <algorithm>

#include "platform/text.h"

namespace tabulon::xml {

// ---- TXMLNode ----

TXMLNode::TXMLNode(TXMLNodeType aNodeType, std::u16string_view aNodeName,
                   std::u16string_view aNodeValue)
    : fNodeType(aNodeType), fNodeName(aNodeName), fNodeValue(aNodeValue) {}

// Linear search by exact name. Replacing a value keeps the attribute's position, so setting a,
// then b, then a again still writes a before b, with a's new value.
void TXMLNode::SetAttribute(std::u16string_view aName, std::u16string_view aValue) {
  for (auto& attribute : fAttributes) {
    if (attribute.first == aName) {
      attribute.second = aValue;
      return;
    }
  }
  fAttributes.emplace_back(std::u16string(aName), std::u16string(aValue));
}

// Use this to tell an absent attribute from one set to "", because GetAttribute returns "" in both
// cases.
bool TXMLNode::HasAttribute(std::u16string_view aName) const {
  return std::any_of(fAttributes.begin(), fAttributes.end(),
                     [&](const TAttribute& a) { return a.first == aName; });
}

std::u16string TXMLNode::GetAttribute(std::u16string_view aName) const {
  for (const auto& attribute : fAttributes) {
    if (attribute.first == aName) return attribute.second;
  }
  return {};
}

// Removes at most one entry, which is enough because SetAttribute never stores a name twice.
bool TXMLNode::DeleteAttribute(std::u16string_view aName) {
  const auto it = std::find_if(fAttributes.begin(), fAttributes.end(),
                               [&](const TAttribute& a) { return a.first == aName; });
  if (it == fAttributes.end()) return false;
  fAttributes.erase(it);
  return true;
}

// Compares addresses, not content, and checks direct children only. The search is linear in the
// number of children.
int TXMLNode::IndexOf(const TXMLNode* aChild) const {
  for (size_t i = 0; i < fChildren.size(); ++i) {
    if (fChildren[i].get() == aChild) return static_cast<int>(i);
  }
  return -1;
}

TXMLNode* TXMLNode::AppendChild(std::unique_ptr<TXMLNode> aNewChild) {
  return InsertBefore(std::move(aNewChild), nullptr);
}

// The raw pointer is taken before the move, because aNewChild is empty afterwards. A null
// aRefChild, or one that is not a child of this node (IndexOf gives -1), appends at the end.
TXMLNode* TXMLNode::InsertBefore(std::unique_ptr<TXMLNode> aNewChild, TXMLNode* aRefChild) {
  TXMLNode* node = aNewChild.get();
  node->fParentNode = this;
  const int at = aRefChild ? IndexOf(aRefChild) : -1;
  if (at < 0) {
    fChildren.push_back(std::move(aNewChild));
  } else {
    fChildren.insert(fChildren.begin() + at, std::move(aNewChild));
  }
  return node;
}

// Ownership goes back to the caller, so the node and its subtree stay alive while the returned
// pointer is held. Clearing the parent link keeps the detached node from pointing into the tree.
std::unique_ptr<TXMLNode> TXMLNode::RemoveChild(TXMLNode* aOldChild) {
  const int at = IndexOf(aOldChild);
  if (at < 0) return nullptr;
  std::unique_ptr<TXMLNode> node = std::move(fChildren[at]);
  fChildren.erase(fChildren.begin() + at);
  node->fParentNode = nullptr;
  return node;
}

// Destroys every child subtree, so any TXMLNode* into them becomes invalid.
void TXMLNode::DeleteChildren() {
  fChildren.clear();
}

TXMLNode* TXMLNode::AddChild(std::u16string_view aElementName) {
  return AppendChild(TXMLDocument::CreateElement(aElementName));
}

TXMLNode* TXMLNode::AddText(std::u16string_view aText) {
  return AppendChild(TXMLDocument::CreateTextNode(aText));
}

// Works recursively: only text and CDATA values count, so comments, processing instructions and
// entity references add nothing. For example, <a>x<b>y</b><!--c--></a> gives "xy".
std::u16string TXMLNode::Text() const {
  switch (fNodeType) {
    case TXMLNodeType::ntText:
    case TXMLNodeType::ntCData:
      return fNodeValue;
    case TXMLNodeType::ntDocument:
    case TXMLNodeType::ntElement: {
      std::u16string out;
      for (const auto& child : fChildren)
        out += child->Text();
      return out;
    }
    default:
      return {};
  }
}

// An empty text leaves the node with no children, so WriteXMLNode then writes the element
// self-closed.
void TXMLNode::SetText(std::u16string_view aText) {
  DeleteChildren();
  if (!aText.empty()) AddText(aText);
}

// Looks only at direct children that are elements; text or comment nodes with a matching name are
// ignored.
TXMLNode* TXMLNode::SelectNode(std::u16string_view aName) const {
  for (const auto& child : fChildren) {
    if (child->fNodeType == TXMLNodeType::ntElement && child->fNodeName == aName) {
      return child.get();
    }
  }
  return nullptr;
}

// Each pass cuts off one step at the first '/'. Empty steps are skipped, so "a//b/" acts like
// "a/b", a leading '/' does not mean the root, and an empty path returns this node itself.
TXMLNode* TXMLNode::SelectNodeCreate(std::u16string_view aPath) {
  TXMLNode* node = this;
  while (!aPath.empty()) {
    const size_t slash = aPath.find(u'/');
    const std::u16string_view step = aPath.substr(0, slash);
    aPath = slash == std::u16string_view::npos ? std::u16string_view() : aPath.substr(slash + 1);
    if (step.empty()) continue;
    TXMLNode* next = node->SelectNode(step);
    node = next ? next : node->AddChild(step);
  }
  return node;
}

// ---- TXMLDocument ----

TXMLDocument::TXMLDocument(std::u16string_view aRootNodeName, bool aAddUTF8Declaration)
    : fNode(std::make_unique<TXMLNode>(TXMLNodeType::ntDocument, u"", u"")) {
  // The declaration is appended first so that it comes before the root element in the output.
  if (aAddUTF8Declaration) {
    fNode->AppendChild(CreateXMLDeclaration(u"1.0", u"utf-8", u"yes"));
  }
  if (!aRootNodeName.empty()) fNode->AddChild(aRootNodeName);
}

// Skips the declaration, comments and any other non-element children.
TXMLNode* TXMLDocument::DocumentElement() const {
  for (int i = 0; i < fNode->ChildCount(); ++i) {
    if (fNode->Child(i)->NodeType() == TXMLNodeType::ntElement) return fNode->Child(i);
  }
  return nullptr;
}

// The new root is inserted before the old one so it takes the same position after the declaration;
// with no old root, InsertBefore gets null and appends. The old root is removed only after the
// insert, and the returned unique_ptr is dropped, so the old subtree is destroyed.
TXMLNode* TXMLDocument::SetDocumentElement(std::u16string_view aElementName) {
  TXMLNode* old = DocumentElement();
  TXMLNode* root = fNode->InsertBefore(CreateElement(aElementName), old);
  if (old) fNode->RemoveChild(old);
  return root;
}

// Every factory returns a detached node with no parent; it joins a tree only through AppendChild
// or InsertBefore.
std::unique_ptr<TXMLNode> TXMLDocument::CreateElement(std::u16string_view aName) {
  return std::make_unique<TXMLNode>(TXMLNodeType::ntElement, aName, u"");
}

std::unique_ptr<TXMLNode> TXMLDocument::CreateTextNode(std::u16string_view aText) {
  return std::make_unique<TXMLNode>(TXMLNodeType::ntText, u"", aText);
}

std::unique_ptr<TXMLNode> TXMLDocument::CreateCDATASection(std::u16string_view aText) {
  return std::make_unique<TXMLNode>(TXMLNodeType::ntCData, u"", aText);
}

std::unique_ptr<TXMLNode> TXMLDocument::CreateComment(std::u16string_view aText) {
  return std::make_unique<TXMLNode>(TXMLNodeType::ntComment, u"", aText);
}

std::unique_ptr<TXMLNode> TXMLDocument::CreateProcessingInstruction(std::u16string_view aTarget,
                                                                    std::u16string_view aContent) {
  return std::make_unique<TXMLNode>(TXMLNodeType::ntProcessingInstruction, aTarget, aContent);
}

std::unique_ptr<TXMLNode> TXMLDocument::CreateDocType(std::u16string_view aRawText) {
  return std::make_unique<TXMLNode>(TXMLNodeType::ntDocType, u"", aRawText);
}

std::unique_ptr<TXMLNode> TXMLDocument::CreateEntityReference(std::u16string_view aName) {
  return std::make_unique<TXMLNode>(TXMLNodeType::ntEntityReference, aName, u"");
}

// An empty argument leaves out its attribute. Those that are set are written in the order version,
// encoding, standalone.
std::unique_ptr<TXMLNode> TXMLDocument::CreateXMLDeclaration(std::u16string_view aVersion,
                                                             std::u16string_view aEncoding,
                                                             std::u16string_view aStandAlone) {
  auto node = std::make_unique<TXMLNode>(TXMLNodeType::ntXMLDeclaration, u"xml", u"");
  if (!aVersion.empty()) node->SetAttribute(u"version", aVersion);
  if (!aEncoding.empty()) node->SetAttribute(u"encoding", aEncoding);
  if (!aStandAlone.empty()) node->SetAttribute(u"standalone", aStandAlone);
  return node;
}

namespace {

// The encoding named by the document's declaration; UTF-8 when none is named or known.
TEncoding DeclaredEncoding(const TXMLNode& aDocument) {
  // Takes the first declaration whose encoding name resolves; a negative code page counts as
  // unknown, and the search moves on.
  for (int i = 0; i < aDocument.ChildCount(); ++i) {
    const TXMLNode* child = aDocument.Child(i);
    if (child->NodeType() != TXMLNodeType::ntXMLDeclaration) continue;
    const int code_page = CodePageFromName(child->GetAttribute(u"encoding"));
    if (code_page >= 0) return TEncoding(code_page);
  }
  return TEncoding::UTF8();
}

// Whether the closing tag of an element goes on its own line when indenting.
bool IndentClose(const TXMLNode& aElement) {
  // WriteXMLNode calls this only for elements that have children, so Child(0) exists. A single
  // text or CDATA child keeps the closing tag on the same line, as in <a>x</a>.
  if (aElement.ChildCount() > 1) return true;
  const TXMLNodeType only = aElement.Child(0)->NodeType();
  return only != TXMLNodeType::ntText && only != TXMLNodeType::ntCData;
}

}  // namespace

void WriteXMLNode(const TXMLNode& aNode, TXMLWriter& aWriter) {
  const bool indenting = aWriter.WriterSettings().fIndentType != TXMLIndentType::itNone;
  const TXMLNode* parent = aNode.ParentNode();
  // A text or CDATA node is indented only when its parent has more than one child; a lone text
  // child stays inline right after the opening tag.
  const bool has_sibling = parent && parent->ChildCount() > 1;
  switch (aNode.NodeType()) {
    case TXMLNodeType::ntDocument:
      for (int i = 0; i < aNode.ChildCount(); ++i)
        WriteXMLNode(*aNode.Child(i), aWriter);
      break;
    case TXMLNodeType::ntXMLDeclaration:
      aWriter.OpenXMLDeclaration();
      for (const auto& [name, value] : aNode.Attributes())
        aWriter.Attribute(name, value);
      aWriter.FinishOpenXMLDeclaration();
      break;
    case TXMLNodeType::ntElement:
      // stOpenOnly leaves the tag open for the attributes. A childless element then ends with
      // FinishOpenElementClose, which writes "/>" and undoes the indent-level increase.
      aWriter.OpenElement(aNode.NodeName(), TXMLWriterElementMode::stOpenOnly);
      for (const auto& [name, value] : aNode.Attributes())
        aWriter.Attribute(name, value);
      if (aNode.HasChildNodes()) {
        aWriter.FinishOpenElement();
        for (int i = 0; i < aNode.ChildCount(); ++i)
          WriteXMLNode(*aNode.Child(i), aWriter);
        aWriter.CloseElement(aNode.NodeName(), indenting && IndentClose(aNode));
      } else {
        aWriter.FinishOpenElementClose();
      }
      break;
    case TXMLNodeType::ntText:
      aWriter.Text(aNode.NodeValue(), has_sibling);
      break;
    case TXMLNodeType::ntCData:
      aWriter.CData(aNode.NodeValue(), has_sibling);
      break;
    case TXMLNodeType::ntComment:
      aWriter.Comment(aNode.NodeValue());
      break;
    case TXMLNodeType::ntProcessingInstruction:
      aWriter.ProcessingInstruction(aNode.NodeName(), aNode.NodeValue());
      break;
    case TXMLNodeType::ntDocType:
      aWriter.DocType(aNode.NodeValue());
      break;
    case TXMLNodeType::ntEntityReference:
      aWriter.EntityReference(aNode.NodeName());
      break;
    case TXMLNodeType::ntAttribute:
      break;  // attributes are written with their element
  }
}

void TXMLDocument::SaveToWriter(TXMLWriter& aWriter) const {
  WriteXMLNode(*fNode, aWriter);
  // The flag comes from the document's settings, but the line break itself comes from the writer's
  // settings.
  if (fWriterSettings.fAddLineBreakOnFileEnd) {
    aWriter.RawText(LineBreakString(aWriter.WriterSettings().fLineBreak));
  }
}

void TXMLDocument::SaveToStream(platform::TStream& aStream) const {
  // Settings, encoding and BOM are set before InitStream, which resets the writer's written state
  // and indent level. ReleaseDocument ends the document after the tree is written.
  TXMLWriter writer;
  writer.WriterSettings().Assign(fWriterSettings);
  writer.SetEncoding(DeclaredEncoding(*fNode));
  writer.SetWriteBOM(fWriterSettings.fWriteBOM);
  writer.InitStream(aStream);
  SaveToWriter(writer);
  writer.ReleaseDocument();
}

void TXMLDocument::SaveToFile(const std::string& aFileName) const {
  // The stream is opened in fmCreate mode, and the document is saved through SaveToStream with the
  // encoding its declaration names.
  platform::TFileStream file(aFileName, platform::TFileStream::TMode::fmCreate);
  SaveToStream(file);
  file.Close();
}

std::string TXMLDocument::XML_UTF8() const {
  platform::TMemoryStream stream;
  {
    // The writer lives in an inner block so its life ends before the stream is read. The line
    // break and encoding are forced to lbCRLF and UTF-8, whatever the document's settings or
    // declaration say.
    TXMLWriter writer;
    writer.WriterSettings().Assign(fWriterSettings);
    writer.WriterSettings().fLineBreak = TXMLLineBreak::lbCRLF;
    writer.SetEncoding(TEncoding::UTF8());
    writer.SetWriteBOM(false);
    writer.InitStream(stream);
    SaveToWriter(writer);
    writer.ReleaseDocument();
  }
  return stream.ToString();
}

std::u16string TXMLDocument::XML() const {
  platform::TMemoryStream stream;
  {
    TXMLWriter writer;
    writer.WriterSettings().Assign(fWriterSettings);
    writer.WriterSettings().fLineBreak = TXMLLineBreak::lbCRLF;
    // No BOM is written, so the stream holds only the encoded text, which Utf16LeToUtf16 turns
    // back into a u16string.
    writer.SetEncoding(TEncoding::Unicode());
    writer.SetWriteBOM(false);
    writer.InitStream(stream);
    SaveToWriter(writer);
    writer.ReleaseDocument();
  }
  return platform::Utf16LeToUtf16(stream.View());
}

}  // namespace tabulon::xml
