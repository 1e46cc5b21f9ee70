// The program's chip definition is written at build time from the document:
// it must equal, field by field, what the loader builds from the document
// now, and a ChipDef over it must behave as one over the loaded document.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chipdef/chipdef.h"
#include "chipdef/chipdef_builtin.h"
#include "chipdef/chipdef_fields.h"
#include "chipdef/chipdef_lines.h"
#include "chipdef_test_util.h"
#include "hal/config_block.h"

namespace {

using chipdef_test::BlockWithTable;
using chipdef_test::Document;
using chipdef_test::LoadChip;

// Texts by their contents (null only equals null), everything else by value.
struct SameField {
    // Prefix of the failure message: with "registers[3]" here, a differing field called name is
    // reported as registers[3].name.
    std::string where;

    // Overload resolution prefers this non-template form for C strings. Once either side is null,
    // only the nullness is compared, so a null text and an empty one count as different.
    void operator()(const char* name, const char* a, const char* b) const {
        if (a == nullptr || b == nullptr) {
            EXPECT_EQ(a == nullptr, b == nullptr) << where << '.' << name;
        } else {
            EXPECT_STREQ(a, b) << where << '.' << name;
        }
    }
    // Both arguments must deduce the same T, so a field whose type differs between the two records
    // fails to compile instead of being converted.
    template <class T> void operator()(const char* name, T a, T b) const {
        EXPECT_EQ(a, b) << where << '.' << name;
    }
};

// Reads count entries from both arrays, so the caller must first have established that both tables
// are that long. A mismatch is a non-fatal failure and the remaining records are still compared.
template <class Record>
void ExpectSameRecords(const char* table, const Record* a, const Record* b, int count) {
    for (int i = 0; i < count; ++i)
        chipdef_fields::Fields(a[i], b[i],
                               SameField{std::string(table) + '[' + std::to_string(i) + ']'});
}

// The counts are asserted before any table is walked, since the loops below index b by a's counts.
// A fatal failure returns from this function only: the calling test goes on with its next
// statement.
void ExpectSameModel(const ChipDefModel& a, const ChipDefModel& b) {
    ASSERT_EQ(a.productCount, b.productCount);
    ASSERT_EQ(a.categoryCount, b.categoryCount);
    ASSERT_EQ(a.registerCount, b.registerCount);
    ASSERT_EQ(a.featureCount, b.featureCount);
    ASSERT_EQ(a.keyIndexSize, b.keyIndexSize);
    ASSERT_EQ(a.loadedSpanCount, b.loadedSpanCount);
    ExpectSameRecords("products", a.products, b.products, a.productCount);
    ExpectSameRecords("categories", a.categories, b.categories, a.categoryCount);
    ExpectSameRecords("registers", a.registers, b.registers, a.registerCount);
    ExpectSameRecords("features", a.features, b.features, a.featureCount);
    // Each feature's values hang off a pointer of its own, so they are compared by content here.
    // nextSameKey runs parallel to the features and shares their count.
    for (int i = 0; i < a.featureCount; ++i) {
        const FeatureRecord& fa = a.features[i];
        const FeatureRecord& fb = b.features[i];
        ASSERT_EQ(fa.valueCount, fb.valueCount) << "features[" << i << "]";
        // Must be fatal: if only b's list were null, the comparison below would read through it.
        ASSERT_EQ(fa.values == nullptr, fb.values == nullptr) << "features[" << i << "]";
        const std::string values = "features[" + std::to_string(i) + "].values";
        if (fa.values != nullptr) {
            ExpectSameRecords(values.c_str(), fa.values, fb.values, fa.valueCount);
        }
        EXPECT_EQ(a.nextSameKey[i], b.nextSameKey[i]) << "nextSameKey[" << i << "]";
    }
    ExpectSameRecords("keyIndex", a.keyIndex, b.keyIndex, a.keyIndexSize);
    ExpectSameRecords("loadedSpans", a.loadedSpans, b.loadedSpans, a.loadedSpanCount);
    // Null stands for no error text. The texts are built from pointer and length, so characters
    // after an embedded zero would be compared too.
    ASSERT_EQ(a.loadErrors == nullptr, b.loadErrors == nullptr);
    if (a.loadErrors != nullptr) {
        EXPECT_EQ(std::string(a.loadErrors, a.loadErrorLength),
                  std::string(b.loadErrors, b.loadErrorLength));
    }
    EXPECT_EQ(a.indexWidth, b.indexWidth);
    EXPECT_EQ(a.valueWidth, b.valueWidth);
    EXPECT_EQ(a.spanProduct, b.spanProduct);
}

// Clearing the whole field first supplies the terminator, as memcpy copies the name without it.
// The name therefore has to be shorter than chipId.
hxHclData BlockForChip(const char* name) {
    hxHclData block = BlockWithTable({});
    memset(block.chipId, 0, sizeof block.chipId);
    memcpy(block.chipId, name, strlen(name));
    return block;
}

TEST(BuiltInChipDef, EqualsTheDocumentLoadedNow) {
    const ChipDef loaded(kChipDefLines, kChipDefLineCount, gHclData);
    ExpectSameModel(kChipDefModel, loaded.Model());
    EXPECT_EQ(std::string(kChipDefModel.loadErrors, kChipDefModel.loadErrorLength),
              chipdef_test::LoadErrors(const_cast<ChipDef&>(loaded)));

    // Built as the program builds it: the tables are used in place.
    const ChipDef builtIn;
    // These compare addresses, not contents: equal pointers show that no copy of the tables was
    // made.
    EXPECT_EQ(builtIn.Model().features, kChipDefModel.features);
    EXPECT_EQ(builtIn.Model().registers, kChipDefModel.registers);
    ExpectSameModel(builtIn.Model(), loaded.Model());
    // Built with the field's full size, so the bytes after the name's terminator must agree as
    // well.
    EXPECT_EQ(std::string(builtIn.Config().chipId, sizeof gHclData.chipId),
              std::string(loaded.Config().chipId, sizeof gHclData.chipId));
    EXPECT_EQ(builtIn.TableCount(), loaded.TableCount());
    // Covers the whole block at once but cannot say which byte differs; the checks above give the
    // readable message.
    EXPECT_EQ(memcmp(&builtIn.Config(), &loaded.Config(), sizeof(hxHclData)), 0);
}

// Span features take their limits from their companions for the selected
// product; over a model finished for another product they must come out as
// a fresh load for this one gives them, the model itself left unchanged.
TEST(BuiltInChipDef, AModelOfAnotherProductIsFinishedAgain) {
    // The companions apply to different products. For p1, oneLSB gives 4 bits and oneMSB 2, so one
    // has 6 bits: 3Fh, doubled by OP1 to 126. For p2, bothLSB's 4 bits and bothMSB's 3 make 7.
    const std::string document = Document(
        "<PRODUCT KEYNAME=\"p1\" NAME=\"p1\" DESC=\"one\"/>\n"
        "<PRODUCT KEYNAME=\"p2\" NAME=\"p2\" DESC=\"two\"/>\n",
        "",
        "<REGISTER REG=\"0\" LEXNAME=\"A\" NAME=\"a\"/>\n"
        "<REGISTER REG=\"4\" LEXNAME=\"B\" NAME=\"b\"/>\n",
        "<FEATURE KEYNAME=\"one\" TYPE=\"numb\" REG=\"span\" PRODUCT=\"p1\" OP1=\"*2\"/>\n"
        "<FEATURE KEYNAME=\"oneLSB\" TYPE=\"numb\" REG=\"0\" MASK=\"F\"/>\n"
        "<FEATURE KEYNAME=\"oneMSB\" TYPE=\"numb\" REG=\"4\" MASK=\"3\" PRODUCT=\"p1\"/>\n"
        "<FEATURE KEYNAME=\"both\" TYPE=\"numb\" REG=\"span\"/>\n"
        "<FEATURE KEYNAME=\"bothLSB\" TYPE=\"numb\" REG=\"0\" MASK=\"F0\"/>\n"
        "<FEATURE KEYNAME=\"bothMSB\" TYPE=\"numb\" REG=\"4\" MASK=\"70\" PRODUCT=\"p2\"/>\n");
    const auto forP1 = LoadChip(document, BlockForChip("p1"));
    // Copies the struct but not the tables its pointers lead to, so forP1 has to stay alive while
    // model is used.
    const ChipDefModel model = forP1->Model();
    // Product 0 is p1, the first in the document. The two span features are one and both.
    ASSERT_EQ(model.spanProduct, 0);
    ASSERT_EQ(model.loadedSpanCount, 2);

    // The first name matches the product the model was finished for, the second is its other
    // product, and the third is in no PRODUCT line.
    for (const char* chipName : {"p1", "p2", "nosuch"}) {
        SCOPED_TRACE(chipName);
        const auto loaded = LoadChip(document, BlockForChip(chipName));
        const ChipDef overModel(model, BlockForChip(chipName));
        ExpectSameModel(overModel.Model(), loaded->Model());
        // The feature table is shared only when the product already matches. Otherwise the limits
        // would differ, so the new ChipDef must have a table of its own.
        EXPECT_EQ(overModel.Model().features == model.features, strcmp(chipName, "p1") == 0);
        int position = -1;
        ASSERT_TRUE(forP1->FindFeature("one", &position));
        // Checked in each round, because a ChipDef that wrote its new limits through the shared
        // pointer would change this 126.
        EXPECT_EQ(model.features[position].max, 2u * 0x3Fu); // p1's limits stay in the model
    }
}

} // namespace
