// Validate: checks a value against a rule document and reports each finding through a
// callback with the path of the offending value ("a.b[2]").
//
// A rule is an object with these optional members:
//   "type":     "null", "boolean", "int", "double", "currency", "number" (any of the three
//               number kinds), "string", "object", "array" or "any" (the default)
//   "required": true when the value must be present
//   "fields":   for objects, a rule per member name; other members are unexpected unless
//               "open" is true
//   "items":    for arrays, the rule of every element
//   "unique":   for arrays, true when no two elements may be equal
//   "enum":     an array of the allowed values
//   "length":   {"min": n, "max": n} for the code units of a string, the elements of an array
//               or the members of an object
//   "range":    {"min": x, "max": x} for numbers
//   "ref":      the name of a rule in the definitions document, used instead of this rule
#include <string>

#include "json/superobject.h"

namespace tabulon::json {
namespace {

class Validator {
 public:
  Validator(const ISuperObject& defs, const TSuperOnValidateError& callback)
      : defs_(defs), callback_(callback) {}

  bool ok() const { return ok_; }

  void Check(const ISuperObject& value, const ISuperObject& rule, const std::u16string& path,
             int depth = 0) {
    if (!JsonIsType(rule, stObject) || depth > 64) return Report(veRuleMalformated, path);
    if (const ISuperObject ref = rule.AsObject()->GetO(u"ref")) {
      const TSuperTableString* definitions = defs_.AsObject();
      const ISuperObject target = definitions ? definitions->GetO(ref.AsString()) : ISuperObject();
      if (!target) return Report(veFieldNotFound, path);
      return Check(value, target, path, depth + 1);
    }
    if (!value) {
      if (rule.AsObject()->GetB(u"required")) Report(veFieldIsRequired, path);
      return;
    }
    const ISuperObject type = rule.AsObject()->GetO(u"type");
    if (type) {
      int matches = TypeMatches(type.AsString(), value.DataType());
      if (matches < 0) return Report(veRuleMalformated, path);
      if (matches == 0) return Report(veInvalidDataType, path);
    }
    CheckEnum(value, rule, path);
    CheckLength(value, rule, path);
    CheckRange(value, rule, path);
    if (TSuperArray* a = value.AsArray()) CheckArray(*a, rule, path, depth);
    if (TSuperTableString* t = value.AsObject()) CheckObject(*t, rule, path, depth);
  }

  void Report(TSuperValidateError error, const std::u16string& path) {
    ok_ = false;
    if (callback_) callback_(error, path);
  }

 private:
  // 1 when the kind fits the type name, 0 when not, -1 for an unknown type name.
  static int TypeMatches(const std::u16string& type, TSuperType kind) {
    struct Name {
      const char16_t* name;
      TSuperType kind;
    };
    static const Name names[] = {{u"null", stNull},         {u"boolean", stBoolean},
                                 {u"int", stInt},           {u"double", stDouble},
                                 {u"currency", stCurrency}, {u"string", stString},
                                 {u"object", stObject},     {u"array", stArray}};
    if (type == u"any") return 1;
    if (type == u"number") return kind == stInt || kind == stDouble || kind == stCurrency;
    for (const Name& n : names)
      if (type == n.name) return kind == n.kind;
    return -1;
  }

  void CheckEnum(const ISuperObject& value, const ISuperObject& rule, const std::u16string& path) {
    const ISuperObject allowed = rule.AsObject()->GetO(u"enum");
    if (!allowed) return;
    TSuperArray* list = allowed.AsArray();
    if (list == nullptr) return Report(veRuleMalformated, path);
    for (int32_t i = 0; i < list->Length(); ++i)
      if (value.Compare(list->GetO(i)) == cpEqu) return;
    Report(veValueNotInEnum, path);
  }

  void CheckLength(const ISuperObject& value, const ISuperObject& rule,
                   const std::u16string& path) {
    const ISuperObject limits = rule.AsObject()->GetO(u"length");
    if (!limits) return;
    if (!JsonIsType(limits, stObject)) return Report(veRuleMalformated, path);
    int64_t length;
    switch (value.DataType()) {
      case stString:
        length = static_cast<int64_t>(value->StringValue().size());
        break;
      case stArray:
        length = value.AsArray()->Length();
        break;
      case stObject:
        length = value.AsObject()->count();
        break;
      default:
        return Report(veInvalidLength, path);
    }
    const ISuperObject min = limits.AsObject()->GetO(u"min");
    const ISuperObject max = limits.AsObject()->GetO(u"max");
    if ((min && length < min.AsInteger()) || (max && length > max.AsInteger()))
      Report(veInvalidLength, path);
  }

  void CheckRange(const ISuperObject& value, const ISuperObject& rule, const std::u16string& path) {
    const ISuperObject limits = rule.AsObject()->GetO(u"range");
    if (!limits) return;
    if (!JsonIsType(limits, stObject)) return Report(veRuleMalformated, path);
    const ISuperObject min = limits.AsObject()->GetO(u"min");
    const ISuperObject max = limits.AsObject()->GetO(u"max");
    const TSuperCompareResult low = min ? value.Compare(min) : cpGreat;
    const TSuperCompareResult high = max ? value.Compare(max) : cpLess;
    if (low == cpError || high == cpError || low == cpLess || high == cpGreat)
      Report(veInvalidRange, path);
  }

  void CheckArray(TSuperArray& a, const ISuperObject& rule, const std::u16string& path, int depth) {
    if (const ISuperObject items = rule.AsObject()->GetO(u"items")) {
      for (int32_t i = 0; i < a.Length(); ++i)
        Check(a.GetO(i), items, path + u"[" + Digits(i) + u"]", depth + 1);
    }
    if (rule.AsObject()->GetB(u"unique")) {
      for (int32_t i = 0; i < a.Length(); ++i)
        for (int32_t j = 0; j < i; ++j)
          if (a.GetO(i) && a.GetO(i).Compare(a.GetO(j)) == cpEqu) {
            Report(veDuplicateEntry, path + u"[" + Digits(i) + u"]");
            break;
          }
    }
  }

  void CheckObject(TSuperTableString& t, const ISuperObject& rule, const std::u16string& path,
                   int depth) {
    const ISuperObject fields = rule.AsObject()->GetO(u"fields");
    if (!fields) return;
    TSuperTableString* field_rules = fields.AsObject();
    if (field_rules == nullptr) return Report(veRuleMalformated, path);
    const std::u16string prefix = path.empty() ? path : path + u".";
    for (TSuperAvlIterator it(*field_rules); it.MoveNext();) {
      const TSuperAvlEntry* e = it.GetIter();
      Check(t.GetO(e->Name()), e->FPtr, prefix + std::u16string(e->Name()), depth + 1);
    }
    if (rule.AsObject()->GetB(u"open")) return;
    for (TSuperAvlIterator it(t); it.MoveNext();) {
      const TSuperAvlEntry* e = it.GetIter();
      if (field_rules->FindEntry(e->Name()) == nullptr)
        Report(veUnexpectedField, prefix + std::u16string(e->Name()));
    }
  }

  static std::u16string Digits(int32_t i) {
    const std::string text = std::to_string(i);
    return std::u16string(text.begin(), text.end());
  }

  ISuperObject defs_;
  const TSuperOnValidateError& callback_;
  bool ok_ = true;
};

}  // namespace

bool ISuperObject::Validate(const ISuperObject& rules, const ISuperObject& defs,
                            const TSuperOnValidateError& callback) const {
  Validator validator(defs, callback);
  validator.Check(*this, rules, u"");
  return validator.ok();
}

bool ISuperObject::Validate(std::u16string_view rules, std::u16string_view defs,
                            const TSuperOnValidateError& callback) const {
  const ISuperObject rule_value = JsonParse(rules);
  const ISuperObject defs_value = defs.empty() ? ISuperObject() : JsonParse(defs);
  if (!JsonIsType(rule_value, stObject) || (!defs.empty() && !JsonIsType(defs_value, stObject))) {
    if (callback) callback(veRuleMalformated, u"");
    return false;
  }
  return Validate(rule_value, defs_value, callback);
}

}  // namespace tabulon::json
