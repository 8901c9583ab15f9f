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
    setDataTypeSize(&record, 9, 20);     // skipped: must not call through null
    setDataTypeZero(&record, 9, &record);  // skipped likewise
    EXPECT_EQ(record.errorStatus, nullptr) << "absent functions are not errors";
}

}  // namespace
