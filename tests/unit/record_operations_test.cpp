// The record operations every method goes through, on a record whose
// registry functions are absent: each answers as the protocol says without
// calling anything, so no method needs its own test for null.

#include <gtest/gtest.h>

#include "host_interface/sfunction_record.h"

namespace {

TEST(RecordOperations, AbsentRegistryFunctionsAnswerInvalidOrAreSkipped) {
    SFcnRecord record{};
    record.rootRecord = &record;
    int sentinel = 0;
    record.dataTypeArg = &sentinel;  // would be handed on if anything were called

    EXPECT_EQ(getDataTypeId(&record, "CAN_MESSAGE_STANDARD"), INVALID_DTYPE_ID) << "an absent lookup answers -10";
    EXPECT_FALSE(hasRegisterDataType(&record)) << "no register function";
    EXPECT_EQ(registerDataType(&record, "CAN_MESSAGE_STANDARD"), INVALID_DTYPE_ID)
        << "an absent register function answers -10 too";
    setDataTypeSize(&record, 9, 20);       // skipped: must not call through null
    setDataTypeZero(&record, 9, &record);  // skipped likewise
    EXPECT_EQ(record.errorStatus, nullptr) << "absent functions are not errors";
}

// Dialog parameter i exists only below the record's count, and only when the
// record has its array of handles: anything else answers no parameter, so a
// method on a short record refuses instead of reading past the array.
TEST(RecordOperations, DialogParameterAnswersOnlyForAnIndexBelowTheCount) {
    const mxArray* handles[2] = {reinterpret_cast<const mxArray*>(&handles[0]),
                                 reinterpret_cast<const mxArray*>(&handles[1])};  // never read as arrays
    SFcnRecord record{};
    record.rootRecord = &record;
    record.dlgParamCount = 2;
    record.dlgParams = handles;
    EXPECT_EQ(dialogParameter(&record, 0), handles[0]) << "the first handle";
    EXPECT_EQ(dialogParameter(&record, 1), handles[1]) << "the last handle below the count";
    EXPECT_EQ(dialogParameter(&record, 2), nullptr) << "the count itself is beyond the array";
    EXPECT_EQ(dialogParameter(&record, -1), nullptr) << "no parameter before the first";
    record.dlgParams = nullptr;
    EXPECT_EQ(dialogParameter(&record, 0), nullptr) << "a count without an array names no parameter";
}

}  // namespace
