// The host's data-type registry, shared by every block record of a model.
//
// Knows the built-in types (double is id 0, int32 id 6), registers named
// types, keeps their sizes and zero values, and records every call the module
// makes into it. Each of its four functions can be withheld from a record or
// made to refuse, so tests can see how the module copes.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host_interface/sfunction_record.h"

namespace simhost {

class DataTypeRegistry {
public:
    struct Type {
        int32_t id;
        std::string name;
        int32_t size = 0;                 // bytes; 0 until set
        std::vector<unsigned char> zero;  // copy of the zero value; empty until set
        bool builtIn = false;
    };

    enum class CallKind { Lookup, Register, SetSize, SetZero };
    struct Call {
        CallKind kind;
        std::string name{};                 // Lookup, Register: the name asked for
        int32_t id = INVALID_DTYPE_ID;      // the answer (Lookup, Register) or the id given
        int32_t size = 0;                   // SetSize
        std::vector<unsigned char> zero{};  // SetZero: the bytes handed in (size of the type, or 20 when unset)
    };

    // Which functions a record gets, and how registration behaves.
    struct Behaviour {
        bool hasLookup = true;
        bool hasRegister = true;
        bool hasSetSize = true;
        bool hasSetZero = true;
        bool refuseAllRegistrations = false;
        std::set<std::string> refuseNames;  // registrations of these names are refused
    };

    DataTypeRegistry();  // the built-in types only

    Behaviour behaviour;

    // Host-side registration (not recorded as a call); returns the new id.
    int32_t add(const std::string& name, int32_t size = 0);

    // Id of a name, or INVALID_DTYPE_ID.
    int32_t idOf(std::string_view name) const;
    const Type* find(int32_t id) const;
    const Type* find(std::string_view name) const;

    // Calls made through a record, in order; clearCalls forgets them.
    const std::vector<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

    // Fills dataTypeArg and the four registry functions of a record according
    // to behaviour (absent ones are null).
    void attach(SFcnRecord& record);

private:
    static int32_t lookupFcn(void* arg, const char* name);
    static int32_t registerFcn(void* arg, const char* name);
    static int setSizeFcn(void* arg, int32_t id, int32_t size);
    static int setZeroFcn(void* arg, int32_t id, const void* zero);

    Type* typeAt(int32_t id);  // find(id), to change the type

    std::vector<Type> types_;
    std::vector<Call> calls_;
};

}  // namespace simhost
