// What depends on the width of a pointer, run in every build (64-bit Linux,
// 32-bit Linux, 32-bit Windows): the host's record address carried in a
// double and read back by the module, the address width beyond which a
// number names no record, and the record layouts that other code relies on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "host_interface/sfunction_record.h"
#include "module_under_test.h"
#include "registration_support.h"
#include "sim_host/data_type_registry.h"
#include "sim_host/host_block.h"
#include "sim_host/mx_array.h"
#include "tests/support/platform.h"

namespace {

using regtest::RhsList;

constexpr int kAddressBits = 8 * sizeof(uintptr_t);

#ifdef HALVERN_EXPECTED_POINTER_SIZE
TEST(PointerWidth, TheBuildHasTheWidthOfItsTarget) {
    EXPECT_EQ(sizeof(void*), static_cast<size_t>(HALVERN_EXPECTED_POINTER_SIZE))
        << "the toolchain was chosen to try the module with this pointer width";
    EXPECT_EQ(sizeof(uintptr_t), sizeof(void*));
}
#endif

// Every address of the build's width converts to a double and back without
// loss: 32 bits always, 64 bits for addresses below 2^53, which is where user
// space lies on the machines we build for.
TEST(PointerWidth, ARecordAddressSurvivesTheTripThroughADouble) {
    simhost::DataTypeRegistry registry;
    simhost::HostBlock block(moduleUnderTest().baseName(), &registry);
    const uintptr_t address = reinterpret_cast<uintptr_t>(&block.record);
    const double carried = static_cast<double>(address);
    EXPECT_EQ(static_cast<uintptr_t>(carried), address) << "no bit of the address is rounded away";

    // The highest addresses of a 32-bit process convert exactly as well.
    if constexpr (kAddressBits == 32) {
        const uintptr_t highest = UINTPTR_MAX & ~uintptr_t{0xF};
        EXPECT_EQ(static_cast<uintptr_t>(static_cast<double>(highest)), highest);
    }

    const simhost::ArrayPtr argument = simhost::makeRegistrationArgument(&block.record);
    ASSERT_EQ(mxGetNumberOfElements(argument.get()), 2u);
    EXPECT_EQ(mxGetPr(argument.get())[0], carried) << "the host's argument holds the address as a number";
}

// The second right-hand argument's first element, and whether the module
// must take it as the host record (true) or as a command-line call (false).
struct AddressCase {
    const char* intent;
    double (*address)(double recordAddress);
    bool namesTheRecord;
};

double twoToTheAddressWidth() {
    return std::ldexp(1.0, kAddressBits);
}

const AddressCase kAddressCases[] = {
    {"the record's address itself", [](double a) { return a; }, true},
    {"a fraction above the address is no whole number, so no address", [](double a) { return a + 0.75; }, false},
    {"2^width, one past the widest address of this build", [](double) { return twoToTheAddressWidth(); }, false},
    {"twice 2^width", [](double) { return 2.0 * twoToTheAddressWidth(); }, false},
    // Exact in a double only with 32-bit addresses: a conversion that wraps
    // modulo 2^32 instead of refusing would land on the record.
    {"2^width plus the record's address", [](double a) { return twoToTheAddressWidth() + a; }, false},
};

TEST(PointerWidth, AddressesBeyondTheWidthOfThisBuildNameNoRecord) {
    for (const AddressCase& c : kAddressCases) {
        SCOPED_TRACE(c.intent);
        simhost::DataTypeRegistry registry;
        simhost::HostBlock block(moduleUnderTest().baseName(), &registry);
        block.setParams(regtest::blockParams(3));
        const double recordAddress = static_cast<double>(reinterpret_cast<uintptr_t>(&block.record));
        const double address = c.address(recordAddress);
        RhsList rhs;
        rhs.add(simhost::makeEmptyDouble())
            .add(simhost::makeDoubleColumn({address, regtest::kRecordVersion}))
            .add(simhost::makeEmptyDouble());
        rhs.add(simhost::makeDouble(0)).add(regtest::blockParams(3));
        const auto result = simhost::commandLineCall(moduleUnderTest(), 1, rhs.handles());

        ASSERT_FALSE(result.outcome.endedWithMessage) << result.outcome.message;
        if (c.namesTheRecord) {
            EXPECT_EQ(block.record.sizes.recordVersion, 5200229) << "the host record is stamped";
            EXPECT_NE(block.record.methods.mdlInitializeSizes, nullptr) << "its methods are installed";
        } else {
            EXPECT_EQ(block.record.sizes.recordVersion, 0) << "the host record is not touched";
            EXPECT_EQ(block.record.methods.mdlInitializeSizes, nullptr);
            ASSERT_FALSE(simhost::callocLog().empty()) << "the call made a command-line record instead";
            EXPECT_EQ(simhost::callocLog()[0].elementSize, sizeof(SFcnRecord));
        }
    }
}

// A host record wherever a process can have memory is the host's, however
// low or high: at 4096, the lowest address a record can have, where the
// system maps memory from there on, and above 2^47 where five-level page
// tables give a process more. The record is the host's own copied there
// (its companions stay where the host made them). Each address is tried
// where this machine maps a page there, and skipped where it does not.
//
// Only this test pins the floor at exactly 4096. Where the system refuses a
// process page 4096 (vm.mmap_min_addr above it, as many distributions set
// it, and Windows), the test skips that address, and the mutation check's
// mutants that raise the floor (4096.0 -> 4097.0, '>=' -> '>' in its test)
// survive there; they are not listed as survivors, since on a machine that
// maps the page they are killed here.
TEST(PointerWidth, ARecordWhereverMemoryCanBeIsTheHosts) {
    struct Placement {
        const char* intent;
        uint64_t address;
    };
    std::vector<Placement> placements = {{"4096, the first page a process may map", 4096}};
    if constexpr (kAddressBits == 64) placements.push_back({"2^48, beyond four-level page tables", 1ull << 48});
    size_t tried = 0;
    for (const Placement& p : placements) {
        SCOPED_TRACE(p.intent);
        const size_t bytes = (sizeof(SFcnRecord) / testplatform::pageSize() + 1) * testplatform::pageSize();
        unsigned char* page = testplatform::mapPagesAt(static_cast<uintptr_t>(p.address), bytes);
        if (page == nullptr) continue;  // this machine keeps the address from a process
        ++tried;
        simhost::DataTypeRegistry registry;
        simhost::HostBlock block(moduleUnderTest().baseName(), &registry);
        block.setParams(regtest::blockParams(3));
        auto* record = new (page) SFcnRecord(block.record);
        RhsList rhs;
        rhs.add(simhost::makeEmptyDouble())
            .add(simhost::makeRegistrationArgument(record))
            .add(simhost::makeEmptyDouble());
        rhs.add(simhost::makeDouble(0)).add(regtest::blockParams(3));
        const auto result = simhost::commandLineCall(moduleUnderTest(), 1, rhs.handles());

        ASSERT_FALSE(result.outcome.endedWithMessage) << result.outcome.message;
        EXPECT_EQ(record->sizes.recordVersion, 5200229) << "the host record is stamped";
        EXPECT_NE(record->methods.mdlInitializeSizes, nullptr) << "its methods are installed";
        EXPECT_TRUE(simhost::callocLog().empty()) << "no command-line record is made";
        testplatform::unmapPages(page, bytes);
    }
    if (tried == 0) GTEST_SKIP() << "this machine maps none of the addresses for a process";
}

// The layouts shared with the host and with generated code hold in every
// build. The sizes block's and the CAN message's figures are fixed by
// static_asserts beside their declarations; these are the ones no
// static_assert states.
TEST(PointerWidth, SharedRecordLayoutsDoNotDependOnIt) {
    struct Field {
        const char* name;
        size_t offset;
        size_t expected;
    };
    const Field fields[] = {
        {"SizesBlock.numInputPorts, word 3", offsetof(SizesBlock, numInputPorts), 3 * 4},
        {"sizeof InputPortRecord: five words", sizeof(InputPortRecord), 5 * 4},
        {"alignof SizesBlock: words, not pointers", alignof(SizesBlock), 4},
    };
    for (const Field& f : fields) {
        EXPECT_EQ(f.offset, f.expected) << f.name;
    }
}

// The block record itself holds pointers, so its layout follows the width:
// a pointer field of the record is one pointer wide and the 38-word sizes
// block sits in it whole, on a word boundary, with its words in order.
TEST(PointerWidth, TheBlockRecordFollowsIt) {
    EXPECT_EQ(offsetof(SFcnRecord, path), sizeof(void*)) << "modelName, then path, one pointer each";
    EXPECT_EQ(offsetof(SFcnRecord, rootRecord), 2 * sizeof(void*));
    EXPECT_EQ(offsetof(SFcnRecord, sizes) % alignof(int32_t), 0u);

    simhost::DataTypeRegistry registry;
    simhost::HostBlock block(moduleUnderTest().baseName(), &registry);
    block.setParams(regtest::blockParams(3));
    RhsList rhs;
    rhs.add(simhost::makeEmptyDouble())
        .add(simhost::makeRegistrationArgument(&block.record))
        .add(simhost::makeEmptyDouble());
    rhs.add(simhost::makeDouble(0)).add(regtest::blockParams(3));
    const auto result = simhost::commandLineCall(moduleUnderTest(), 1, rhs.handles());
    ASSERT_FALSE(result.outcome.endedWithMessage) << result.outcome.message;

    const std::vector<double> words = regtest::sizesVector(result.sizes.get());
    ASSERT_EQ(words.size(), 38u);
    const auto* recordWords = reinterpret_cast<const unsigned char*>(&block.record.sizes);
    for (size_t i = 0; i < words.size(); ++i) {
        int32_t word = 0;
        std::memcpy(&word, recordWords + 4 * i, sizeof word);
        const double expected = (i >= 15 && i <= 18) || i == 23 ? static_cast<double>(static_cast<uint32_t>(word))
                                                                : static_cast<double>(word);
        EXPECT_EQ(words[i], expected) << "sizes vector element " << i << " is word " << i << " of the record";
    }
}

}  // namespace
