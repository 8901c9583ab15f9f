// Method calls by flag, through mexFunction with a negative left-hand count
// as the host makes them. One table holds every flag from 0 to 143 and the
// odd values a double can carry; each row runs once with every slot empty
// and once with every slot holding a recording method, so a call that
// reaches the wrong slot, or the right slot with the wrong arguments, shows.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "registered_block.h"
#include "tests/support/protocol.h"

namespace {

using registered_block::Block;
using registered_block::dispatchWatched;
using registered_block::registeredBlock;

using protocol::Form;
using protocol::Route;
using protocol::Slot;

// Argument values the host leaves in the record, each one distinct, so a
// method handed the wrong field is caught.
constexpr int32_t CALL_ARG = 3;
constexpr int32_t PORT_METHOD_ARG = 4242;
constexpr double SAMPLE_TIME_ARG = 0.125;
constexpr double OFFSET_TIME_ARG = 0.0625;
const int32_t DIMS_INFO[2] = {7, 9};  // what dimsArg points at

// The block's own SampleTime, distinct from the sample-time arguments above.
constexpr double BLOCK_PERIOD = 0.5;
constexpr double BLOCK_OFFSET = 0.25;

// --- Recording methods ---------------------------------------------------------

struct RecordedCall {
    Slot slot;
    Form form;
    SFcnRecord* record;
    int32_t port = 0;  // port index, or pass index for Form::Pass
    int32_t value = 0;
    const void* dims = nullptr;
    double period = 0;
    double offset = 0;
};

// Global on purpose: the module calls plain function pointers.
std::vector<RecordedCall> recordedCalls;

template <Slot S>
void recordRecord(SFcnRecord* record) {
    recordedCalls.push_back({S, Form::Record, record});
}
template <Slot S, Form F = Form::PortInt>
void recordPortInt(SFcnRecord* record, int32_t port, int32_t value) {
    recordedCalls.push_back({S, F, record, port, value});
}
template <Slot S>
void recordPortDims(SFcnRecord* record, int32_t port, const void* dims) {
    recordedCalls.push_back({S, Form::Dims, record, port, 0, dims});
}
template <Slot S>
void recordPortSampleTime(SFcnRecord* record, int32_t port, double period, double offset) {
    recordedCalls.push_back({S, Form::SampleTime, record, port, 0, nullptr, period, offset});
}
template <Slot S>
void recordPass(SFcnRecord* record, int32_t pass) {
    recordedCalls.push_back({S, Form::Pass, record, pass});
}

// Every slot holds a recorder. The width slots hold the form that sizeFlags
// bit 0 announces, as a host stores them.
void fillEverySlot(Block& block, bool dimensionForm) {
    SFcnMethods& m = block.record().methods;
    m.mdlInitializeSizes = recordRecord<Slot::InitializeSizes>;
    if (dimensionForm) {
        m.inputPortWidth.setDimensionInfo = recordPortDims<Slot::InputWidth>;
        m.outputPortWidth.setDimensionInfo = recordPortDims<Slot::OutputWidth>;
    } else {
        m.inputPortWidth.setWidth = recordPortInt<Slot::InputWidth, Form::Width>;
        m.outputPortWidth.setWidth = recordPortInt<Slot::OutputWidth, Form::Width>;
    }
    m.mdlSetInputPortDataType = recordPortInt<Slot::InputDataType>;
    m.mdlSetOutputPortDataType = recordPortInt<Slot::OutputDataType>;
    m.mdlInitializeSampleTimes = recordRecord<Slot::InitializeSampleTimes>;
    m.mdlSetInputPortSampleTime = recordPortSampleTime<Slot::InputSampleTime>;
    m.mdlSetOutputPortSampleTime = recordPortSampleTime<Slot::OutputSampleTime>;
    m.mdlSetWorkWidths = recordRecord<Slot::SetWorkWidths>;
    m.mdlRTW = recordRecord<Slot::RTW>;
    m.mdlCheckParameters = recordRecord<Slot::CheckParameters>;
    m.mdlGetTimeOfNextVarHit = recordRecord<Slot::GetTimeOfNextVarHit>;
    m.mdlOutputs = recordRecord<Slot::Outputs>;
    m.mdlZeroCrossings = recordRecord<Slot::ZeroCrossings>;
    m.mdlTerminate = recordRecord<Slot::Terminate>;
    m.mdlSetInputPortComplexSignal = recordPortInt<Slot::InputComplex>;
    m.mdlSetOutputPortComplexSignal = recordPortInt<Slot::OutputComplex>;

    SFcnMethods2& m2 = *block.host.methods2;
    m2.mdlSetInputPortFrameData = recordPortInt<Slot::FrameData>;
    m2.mdlSetDefaultPortDimensionInfo = recordRecord<Slot::DefaultDims>;
    m2.mdlSetDefaultPortDataTypes = recordRecord<Slot::DefaultDataTypes>;
    m2.mdlSetDefaultPortComplexSignals = recordRecord<Slot::DefaultComplex>;
    m2.mdlInitializePropagationPass = recordPass<Slot::PropagationPass>;
}

void emptyEverySlot(Block& block) {
    block.record().methods = SFcnMethods{};
    *block.host.methods2 = SFcnMethods2{};
}

// --- The table -------------------------------------------------------------------

struct DispatchRow {
    std::string name;
    double flag;
    Route route;
    const char* message = nullptr;  // Route::Slot: when the slot is empty or ruled out
    Slot slot = Slot::InitializeSizes;
    Form form = Form::Record;
    bool dimensionBit = false;  // sizeFlags bit 0 during the call
    bool ruledOut = false;      // the bit rules the flag out: its message even with the slot filled
};

void PrintTo(const DispatchRow& row, std::ostream* os) {
    *os << row.name;
}

DispatchRow invalid(std::string name, double flag) {
    return {std::move(name), flag, Route::Invalid, protocol::kMsgInvalidDispatchFlag};
}

// The protocol's row for a whole flag, under another name and flag value.
DispatchRow rowOf(std::string name, double flag, const protocol::FlagRow& row, bool dimensionBit = false,
                  bool ruledOut = false) {
    return {std::move(name), flag, row.route, row.message, row.slot, row.form, dimensionBit, ruledOut};
}

std::vector<DispatchRow> dispatchRows() {
    std::vector<DispatchRow> rows;
    // Flags 101 to 142, in order. The width flags serve a host that works
    // with widths (bit 0 clear), the dimension flags, through the same slots,
    // one that works with dimensions (bit 0 set): each runs with the bit both
    // ways, ruled out the other way.
    for (int flag = protocol::kFirstServedFlag; flag <= protocol::kLastServedFlag; ++flag) {
        const std::string name = "Flag" + std::to_string(flag);
        const protocol::FlagRow* row = protocol::flagRow(flag);
        if (row == nullptr) {
            rows.push_back(invalid(name, flag));
        } else if (row->form == Form::Width) {
            rows.push_back(rowOf(name, flag, *row));
            rows.push_back(rowOf(name + "_DimensionBit", flag, *row, true, true));
        } else if (row->form == Form::Dims) {
            rows.push_back(rowOf(name, flag, *row, false, true));
            rows.push_back(rowOf(name + "_DimensionBit", flag, *row, true));
        } else {
            rows.push_back(rowOf(name, flag, *row));
        }
    }
    rows.insert(rows.end(), {
                                // Fractions are truncated toward zero before the lookup.
                                rowOf("Flag113_9", 113.9, *protocol::flagRow(113)),
                                rowOf("Flag101_2", 101.2, *protocol::flagRow(101)),
                                invalid("Flag100_5", 100.5),
                                invalid("FlagMinus0_5", -0.5),
                                invalid("FlagMinus1", -1),
                                // Values no int32 holds are invalid, with no undefined conversion.
                                invalid("NaN", std::numeric_limits<double>::quiet_NaN()),
                                invalid("PlusInfinity", std::numeric_limits<double>::infinity()),
                                invalid("MinusInfinity", -std::numeric_limits<double>::infinity()),
                                invalid("Flag2147483648", 2147483648.0),
                                invalid("FlagMinus3e9", -3e9),
                                // 2^32 + 113: a conversion that wraps modulo 2^32 would reach flag 113.
                                invalid("Flag4294967409", 4294967409.0),
                            });
    // Every other whole flag from 0 to 143 lies outside the served range.
    for (int flag = 0; flag <= 143; ++flag) {
        if (flag < 101 || flag > 142) rows.push_back(invalid("Flag" + std::to_string(flag), flag));
    }
    return rows;
}

enum class Fill { Empty, Filled };

void PrintTo(Fill fill, std::ostream* os) {
    *os << (fill == Fill::Empty ? "every slot empty" : "every slot filled");
}

class DispatchTable : public ::testing::TestWithParam<std::tuple<DispatchRow, Fill>> {
protected:
    void SetUp() override { recordedCalls.clear(); }
};

TEST_P(DispatchTable, RoutesTheFlag) {
    const auto& [row, fill] = GetParam();
    auto block = registeredBlock(simhost::makeDoubleRow({BLOCK_PERIOD, BLOCK_OFFSET}));
    SFcnRecord& record = block->record();
    if (fill == Fill::Filled) {
        fillEverySlot(*block, row.dimensionBit);
    } else {
        emptyEverySlot(*block);
    }
    if (row.dimensionBit) {
        record.sizes.sizeFlags |= SIZE_FLAG_PORT_DIMENSION_INFO;
    } else {
        record.sizes.sizeFlags &= ~SIZE_FLAG_PORT_DIMENSION_INFO;
    }
    record.sizes.callArg = CALL_ARG;
    block->host.modelInfo.portMethodArg = PORT_METHOD_ARG;
    block->host.modelInfo.dimsArg = DIMS_INFO;
    block->host.modelInfo.sampleTimeArg = SAMPLE_TIME_ARG;
    block->host.modelInfo.offsetTimeArg = OFFSET_TIME_ARG;
    ASSERT_EQ(record.errorStatus, nullptr) << "precondition: no error status before the call";

    const registered_block::Snapshot before = registered_block::snapshotOf(*block);
    const simhost::CallOutcome outcome = dispatchWatched(*block, row.flag);
    EXPECT_FALSE(outcome.endedWithMessage) << "the dispatcher never ends the call: " << outcome.message;

    const bool called = row.route == Route::Slot && fill == Fill::Filled && !row.ruledOut;
    const char* expectedStatus = nullptr;
    switch (row.route) {
    case Route::Invalid:
    case Route::Message: expectedStatus = row.message; break;
    case Route::Slot: expectedStatus = called ? nullptr : row.message; break;
    case Route::SampleTimes:
    case Route::Nothing: break;
    }
    EXPECT_EQ(block->host.errorStatus(), expectedStatus ? expectedStatus : "")
        << "the row's message, or no error status when a method was reached";

    // Only a reached slot records a call, and with exactly its row's arguments.
    if (called) {
        ASSERT_EQ(recordedCalls.size(), 1u) << "exactly one method reached";
        const RecordedCall& call = recordedCalls[0];
        EXPECT_EQ(call.slot, row.slot) << "the row's slot was reached";
        EXPECT_EQ(call.form, row.form) << "the slot's argument form";
        EXPECT_EQ(call.record, &record) << "the record comes first";
        switch (row.form) {
        case Form::Record: break;
        case Form::PortInt:
        case Form::Width:
            EXPECT_EQ(call.port, CALL_ARG) << "port index from callArg";
            EXPECT_EQ(call.value, PORT_METHOD_ARG) << "the integer from portMethodArg";
            break;
        case Form::Dims:
            EXPECT_EQ(call.port, CALL_ARG) << "port index from callArg";
            EXPECT_EQ(call.dims, static_cast<const void*>(DIMS_INFO)) << "dimsArg passed through";
            break;
        case Form::SampleTime:
            EXPECT_EQ(call.port, CALL_ARG) << "port index from callArg";
            EXPECT_EQ(call.period, SAMPLE_TIME_ARG) << "period from sampleTimeArg";
            EXPECT_EQ(call.offset, OFFSET_TIME_ARG) << "offset from offsetTimeArg";
            break;
        case Form::Pass: EXPECT_EQ(call.port, CALL_ARG) << "pass index from callArg"; break;
        }
    } else {
        EXPECT_TRUE(recordedCalls.empty()) << "no slot is called for this row";
    }

    // Flag 101 runs the block's own method: the SampleTime parameter, not the
    // dispatcher's sample-time arguments.
    if (row.route == Route::SampleTimes) {
        EXPECT_EQ(block->host.sampleTimes[0], BLOCK_PERIOD) << "the block's method set the period";
        EXPECT_EQ(block->host.offsetTimes[0], BLOCK_OFFSET) << "the block's method set the offset";
    }
    // Nothing else changes: not the record, its ports, tables or arguments.
    registered_block::expectSame(before, registered_block::snapshotIgnoringErrorStatus(*block, nullptr),
                                 "flag " + row.name, row.route == Route::SampleTimes);
}

INSTANTIATE_TEST_SUITE_P(Flags, DispatchTable,
                         ::testing::Combine(::testing::ValuesIn(dispatchRows()),
                                            ::testing::Values(Fill::Empty, Fill::Filled)),
                         [](const auto& info) {
                             return std::get<0>(info.param).name +
                                    (std::get<1>(info.param) == Fill::Empty ? "_Empty" : "_Filled");
                         });

// --- A record as registration leaves it ---------------------------------------------

// The registration call fills the block's own slots and no others, so every
// other row answers with its message, whichever way sizeFlags bit 0 points.
TEST(DispatchOnRegisteredRecord, SlotsRegistrationLeftEmptyAnswerWithTheirMessages) {
    // Every slot-routed flag whose slot registration does not fill.
    std::vector<const protocol::FlagRow*> rows;
    for (const protocol::FlagRow& row : protocol::kFlagTable) {
        if (row.route == Route::Slot && !protocol::slotInfo(row.slot).installed) rows.push_back(&row);
    }
    ASSERT_EQ(rows.size(), 15u) << "the slots registration leaves empty";
    for (const bool dimensionBit : {false, true}) {
        auto block = registeredBlock();
        if (dimensionBit) block->record().sizes.sizeFlags |= SIZE_FLAG_PORT_DIMENSION_INFO;
        for (const protocol::FlagRow* rowPointer : rows) {
            const protocol::FlagRow& row = *rowPointer;
            SCOPED_TRACE("flag " + std::to_string(row.flag) + (dimensionBit ? ", bit 0 set" : ", bit 0 clear"));
            block->host.clearErrorStatus();
            const registered_block::Snapshot before = registered_block::snapshotOf(*block);
            const simhost::CallOutcome outcome = dispatchWatched(*block, row.flag);
            EXPECT_FALSE(outcome.endedWithMessage) << "answered through the error status only";
            EXPECT_EQ(block->host.errorStatus(), row.message) << "registration left this slot empty";
            registered_block::expectSame(before, registered_block::snapshotIgnoringErrorStatus(*block, nullptr),
                                         "flag " + std::to_string(row.flag));
        }
    }
}

// Flags 113 and 132 reach the block's negotiation, 101 its sample time even
// with the slot emptied, 119 its code-generation record.
TEST(DispatchOnRegisteredRecord, BlockMethodsAreReachedByFlag) {
    auto block = registeredBlock(simhost::makeDoubleRow({BLOCK_PERIOD, BLOCK_OFFSET}));
    SFcnRecord& record = block->record();

    record.sizes.callArg = 0;
    block->host.modelInfo.portMethodArg = block->extendedId();
    EXPECT_FALSE(dispatchWatched(*block, 113).endedWithMessage) << "flag 113 returns normally";
    EXPECT_EQ(block->input().dataTypeId, block->extendedId()) << "flag 113 stored the proposed CAN type";
    EXPECT_EQ(block->registry.calls().size(), 2u) << "flag 113 ran the acceptance test's two lookups";
    EXPECT_EQ(block->host.errorStatus(), "") << "flag 113 accepted the type";

    EXPECT_FALSE(dispatchWatched(*block, 132).endedWithMessage) << "flag 132 returns normally";
    EXPECT_EQ(block->input().dataTypeId, block->standardId()) << "flag 132 stored the default type";
    EXPECT_EQ(block->host.errorStatus(), "") << "the default sets no error status";

    record.methods.mdlInitializeSampleTimes = nullptr;
    EXPECT_FALSE(dispatchWatched(*block, 101).endedWithMessage) << "flag 101 returns normally";
    EXPECT_EQ(block->host.sampleTimes[0], BLOCK_PERIOD) << "flag 101 set the period with its slot empty";
    EXPECT_EQ(block->host.offsetTimes[0], BLOCK_OFFSET) << "flag 101 set the offset with its slot empty";
    EXPECT_EQ(block->host.errorStatus(), "") << "the sample time was acceptable";

    // Code generation is tested in depth elsewhere: here only that the flag
    // reached mdlRTW, which writes the block's settings block.
    EXPECT_FALSE(dispatchWatched(*block, 119).endedWithMessage) << "flag 119 returns normally";
    EXPECT_EQ(block->host.errorStatus(), "") << "the settings were written without an error";
    EXPECT_NE(block->codegen.text().find("SFcnParamSettings {"), std::string::npos)
        << "flag 119 wrote the settings block; record text:\n"
        << block->codegen.text();
    std::vector<std::string> pairNames;
    for (const auto& call : block->codegen.trace()) {
        if (call.writer == simhost::CodeGenRecord::Writer::Pair) pairNames.push_back(call.name);
    }
    EXPECT_EQ(pairNames, (std::vector<std::string>{"Module", "TxMode", "Buffers", "FifoQueueLength"}))
        << "the block's four settings, and no PWork in transmit mode 0";
}

}  // namespace
