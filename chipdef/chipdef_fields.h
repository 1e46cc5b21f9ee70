// Every field of the chip definition's records by name, in declaration
// order: for the build tool that writes a model out as C++ and for comparing
// two models field by field. A feature's settings list (values, valueCount)
// is left to the caller, which knows how to follow it.
#pragma once

#include "chipdef/chipdef_base.h"

namespace chipdef_fields {

// A new field changes the size: add it to the list below, then here.
static_assert(sizeof(ProductRecord) == 56 && sizeof(CategoryRecord) == 32 &&
                  sizeof(RegisterRecord) == 72 && sizeof(FeatureValueRecord) == 48 &&
                  sizeof(FeatureRecord) == 152 && sizeof(FeatureKeySlot) == 24 &&
                  sizeof(SpanLimits) == 12,
              "a record changed: update the field lists");

// Each calls visit(name, a.field, b.field) for every field.
template <class Visit> void Fields(const ProductRecord& a, const ProductRecord& b, Visit&& visit) {
    visit("keyName", a.keyName, b.keyName);
    visit("prefix", a.prefix, b.prefix);
    visit("name", a.name, b.name);
    visit("suffix", a.suffix, b.suffix);
    visit("desc", a.desc, b.desc);
    visit("variantOf", a.variantOf, b.variantOf);
    visit("registerDocument", a.registerDocument, b.registerDocument);
}

template <class Visit>
void Fields(const CategoryRecord& a, const CategoryRecord& b, Visit&& visit) {
    visit("keyName", a.keyName, b.keyName);
    visit("name", a.name, b.name);
    visit("reserved", a.reserved, b.reserved);
    visit("product", a.product, b.product);
}

template <class Visit>
void Fields(const RegisterRecord& a, const RegisterRecord& b, Visit&& visit) {
    visit("lexName", a.lexName, b.lexName);
    visit("name", a.name, b.name);
    visit("desc", a.desc, b.desc);
    visit("reg", a.reg, b.reg);
    visit("regEnd", a.regEnd, b.regEnd);
    visit("regStep", a.regStep, b.regStep);
    visit("bitWidth", a.bitWidth, b.bitWidth);
    visit("defaultValue", a.defaultValue, b.defaultValue);
    visit("fakeReg", a.fakeReg, b.fakeReg);
    visit("readOnly", a.readOnly, b.readOnly);
    visit("writeOnly", a.writeOnly, b.writeOnly);
    visit("safeTest", a.safeTest, b.safeTest);
    visit("category", a.category, b.category);
    visit("reserved", a.reserved, b.reserved);
    visit("product", a.product, b.product);
}

template <class Visit>
void Fields(const FeatureValueRecord& a, const FeatureValueRecord& b, Visit&& visit) {
    visit("index", a.index, b.index);
    visit("toIndex", a.toIndex, b.toIndex);
    visit("value", a.value, b.value);
    visit("readValue", a.readValue, b.readValue);
    visit("writeValue", a.writeValue, b.writeValue);
    visit("reserved", a.reserved, b.reserved);
    visit("product", a.product, b.product);
}

template <class Visit> void Fields(const FeatureRecord& a, const FeatureRecord& b, Visit&& visit) {
    visit("key", a.key, b.key);
    visit("keyBreak", a.keyBreak, b.keyBreak);
    visit("name", a.name, b.name);
    visit("desc", a.desc, b.desc);
    visit("unit", a.unit, b.unit);
    visit("type", a.type, b.type);
    visit("min", a.min, b.min);
    visit("max", a.max, b.max);
    visit("op1", a.op1, b.op1);
    visit("op2", a.op2, b.op2);
    visit("step", a.step, b.step);
    visit("radix", a.radix, b.radix);
    visit("inverted", a.inverted, b.inverted);
    visit("offsetOf", a.offsetOf, b.offsetOf);
    visit("reg", a.reg, b.reg);
    visit("mask", a.mask, b.mask);
    visit("regEnd", a.regEnd, b.regEnd);
    visit("regStep", a.regStep, b.regStep);
    visit("span", a.span, b.span);
    visit("needCode", a.needCode, b.needCode);
    visit("readOnly", a.readOnly, b.readOnly);
    visit("writeOnly", a.writeOnly, b.writeOnly);
    visit("overlap", a.overlap, b.overlap);
    visit("redrawPattern", a.redrawPattern, b.redrawPattern);
    visit("reserved", a.reserved, b.reserved);
    visit("product", a.product, b.product);
    visit("influences", a.influences, b.influences);
}

template <class Visit>
void Fields(const FeatureKeySlot& a, const FeatureKeySlot& b, Visit&& visit) {
    visit("hash", a.hash, b.hash);
    visit("length", a.length, b.length);
    visit("head", a.head, b.head);
    visit("lowerKey", a.lowerKey, b.lowerKey);
}

template <class Visit> void Fields(const SpanLimits& a, const SpanLimits& b, Visit&& visit) {
    visit("position", a.position, b.position);
    visit("min", a.min, b.min);
    visit("max", a.max, b.max);
}

} // namespace chipdef_fields
