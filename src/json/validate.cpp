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

class TValidator {
 public:
  TValidator(const ISuperObject& aDefs, const TSuperOnValidateError& aCallback)
      : fDefs(aDefs), fCallback(aCallback) {}

  bool Ok() const { return fOk; }

  void Check(const ISuperObject& aValue, const ISuperObject& aRule, const std::u16string& aPath,
             int aDepth = 0) {
    if (!JsonIsType(aRule, stObject) || aDepth > 64) return Report(veRuleMalformated, aPath);
    if (const ISuperObject ref = aRule.AsObject()->GetO(u"ref")) {
      const TSuperTableString* definitions = fDefs.AsObject();
      const ISuperObject target = definitions ? definitions->GetO(ref.AsString()) : ISuperObject();
      if (!target) return Report(veFieldNotFound, aPath);
      return Check(aValue, target, aPath, aDepth + 1);
    }
    if (!aValue) {
      if (aRule.AsObject()->GetB(u"required")) Report(veFieldIsRequired, aPath);
      return;
    }
    const ISuperObject type = aRule.AsObject()->GetO(u"type");
    if (type) {
      int matches = TypeMatches(type.AsString(), aValue.DataType());
      if (matches < 0) return Report(veRuleMalformated, aPath);
      if (matches == 0) return Report(veInvalidDataType, aPath);
    }
    CheckEnum(aValue, aRule, aPath);
    CheckLength(aValue, aRule, aPath);
    CheckRange(aValue, aRule, aPath);
    if (TSuperArray* a = aValue.AsArray()) CheckArray(*a, aRule, aPath, aDepth);
    if (TSuperTableString* t = aValue.AsObject()) CheckObject(*t, aRule, aPath, aDepth);
  }

  void Report(TSuperValidateError aError, const std::u16string& aPath) {
    fOk = false;
    if (fCallback) fCallback(aError, aPath);
  }

 private:
  // 1 when the kind fits the type name, 0 when not, -1 for an unknown type name.
  static int TypeMatches(const std::u16string& aType, TSuperType aKind) {
    struct TName {
      const char16_t* name;
      TSuperType kind;
    };
    static const TName names[] = {{u"null", stNull},         {u"boolean", stBoolean},
                                  {u"int", stInt},           {u"double", stDouble},
                                  {u"currency", stCurrency}, {u"string", stString},
                                  {u"object", stObject},     {u"array", stArray}};
    if (aType == u"any") return 1;
    if (aType == u"number") return aKind == stInt || aKind == stDouble || aKind == stCurrency;
    for (const TName& n : names)
      if (aType == n.name) return aKind == n.kind;
    return -1;
  }

  void CheckEnum(const ISuperObject& aValue, const ISuperObject& aRule,
                 const std::u16string& aPath) {
    const ISuperObject allowed = aRule.AsObject()->GetO(u"enum");
    if (!allowed) return;
    TSuperArray* list = allowed.AsArray();
    if (list == nullptr) return Report(veRuleMalformated, aPath);
    for (int32_t i = 0; i < list->Length(); ++i)
      if (aValue.Compare(list->GetO(i)) == cpEqu) return;
    Report(veValueNotInEnum, aPath);
  }

  void CheckLength(const ISuperObject& aValue, const ISuperObject& aRule,
                   const std::u16string& aPath) {
    const ISuperObject limits = aRule.AsObject()->GetO(u"length");
    if (!limits) return;
    if (!JsonIsType(limits, stObject)) return Report(veRuleMalformated, aPath);
    int64_t length;
    switch (aValue.DataType()) {
      case stString:
        length = static_cast<int64_t>(aValue->StringValue().size());
        break;
      case stArray:
        length = aValue.AsArray()->Length();
        break;
      case stObject:
        length = aValue.AsObject()->count();
        break;
      default:
        return Report(veInvalidLength, aPath);
    }
    const ISuperObject min = limits.AsObject()->GetO(u"min");
    const ISuperObject max = limits.AsObject()->GetO(u"max");
    if ((min && length < min.AsInteger()) || (max && length > max.AsInteger()))
      Report(veInvalidLength, aPath);
  }

  void CheckRange(const ISuperObject& aValue, const ISuperObject& aRule,
                  const std::u16string& aPath) {
    const ISuperObject limits = aRule.AsObject()->GetO(u"range");
    if (!limits) return;
    if (!JsonIsType(limits, stObject)) return Report(veRuleMalformated, aPath);
    const ISuperObject min = limits.AsObject()->GetO(u"min");
    const ISuperObject max = limits.AsObject()->GetO(u"max");
    const TSuperCompareResult low = min ? aValue.Compare(min) : cpGreat;
    const TSuperCompareResult high = max ? aValue.Compare(max) : cpLess;
    if (low == cpError || high == cpError || low == cpLess || high == cpGreat)
      Report(veInvalidRange, aPath);
  }

  void CheckArray(TSuperArray& a, const ISuperObject& aRule, const std::u16string& aPath,
                  int aDepth) {
    if (const ISuperObject items = aRule.AsObject()->GetO(u"items")) {
      for (int32_t i = 0; i < a.Length(); ++i)
        Check(a.GetO(i), items, aPath + u"[" + Digits(i) + u"]", aDepth + 1);
    }
    if (aRule.AsObject()->GetB(u"unique")) {
      for (int32_t i = 0; i < a.Length(); ++i)
        for (int32_t j = 0; j < i; ++j)
          if (a.GetO(i) && a.GetO(i).Compare(a.GetO(j)) == cpEqu) {
            Report(veDuplicateEntry, aPath + u"[" + Digits(i) + u"]");
            break;
          }
    }
  }

  void CheckObject(TSuperTableString& t, const ISuperObject& aRule, const std::u16string& aPath,
                   int aDepth) {
    const ISuperObject fields = aRule.AsObject()->GetO(u"fields");
    if (!fields) return;
    TSuperTableString* field_rules = fields.AsObject();
    if (field_rules == nullptr) return Report(veRuleMalformated, aPath);
    const std::u16string prefix = aPath.empty() ? aPath : aPath + u".";
    for (TSuperAvlIterator it(*field_rules); it.MoveNext();) {
      const TSuperAvlEntry* e = it.GetIter();
      Check(t.GetO(e->Name()), e->FPtr, prefix + std::u16string(e->Name()), aDepth + 1);
    }
    if (aRule.AsObject()->GetB(u"open")) return;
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

  ISuperObject fDefs;
  const TSuperOnValidateError& fCallback;
  bool fOk = true;
};

}  // namespace

bool ISuperObject::Validate(const ISuperObject& aRules, const ISuperObject& aDefs,
                            const TSuperOnValidateError& aCallback) const {
  TValidator validator(aDefs, aCallback);
  validator.Check(*this, aRules, u"");
  return validator.Ok();
}

bool ISuperObject::Validate(std::u16string_view aRules, std::u16string_view aDefs,
                            const TSuperOnValidateError& aCallback) const {
  const ISuperObject rule_value = JsonParse(aRules);
  const ISuperObject defs_value = aDefs.empty() ? ISuperObject() : JsonParse(aDefs);
  if (!JsonIsType(rule_value, stObject) || (!aDefs.empty() && !JsonIsType(defs_value, stObject))) {
    if (aCallback) aCallback(veRuleMalformated, u"");
    return false;
  }
  return Validate(rule_value, defs_value, aCallback);
}

}  // namespace tabulon::json
