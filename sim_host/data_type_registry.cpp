// The stand-in host's data-type registry.
//
// Ids are positions in types_: the nine built-in types take 0 to 8 and every
// registered type the next position, so ids only grow from 9 and never meet
// INVALID_DTYPE_ID. A name is registered at most once; the host refuses a
// second registration, as it refuses names its behaviour lists.
#include "data_type_registry.h"

#include <cstring>
#include <utility>

namespace simhost {

namespace {

// Bytes copied from a zero value whose type has no size yet. A host could
// not know how much to read; 20 is the size of the CAN message record the
// module registers, so a module that sets the zero value before the size is
// still seen in full, and nothing past its record is read.
constexpr int32_t UNSIZED_ZERO_VALUE_BYTES = 20;

}  // namespace

DataTypeRegistry::DataTypeRegistry() {
    // Id order is the host's numbering of its built-in types.
    const std::pair<const char*, int32_t> builtIns[] = {
        {"double", 8}, {"single", 4}, {"int8", 1},   {"uint8", 1},   {"int16", 2},
        {"uint16", 2}, {"int32", 4},  {"uint32", 4}, {"boolean", 1},
    };
    for (const auto& [name, size] : builtIns) {
        Type type{static_cast<int32_t>(types_.size()), name, size,
                  std::vector<unsigned char>(static_cast<size_t>(size), 0), true};
        types_.push_back(std::move(type));
    }
}

int32_t DataTypeRegistry::add(const std::string& name, int32_t size) {
    if (name.empty() || idOf(name) != INVALID_DTYPE_ID || size < 0) return INVALID_DTYPE_ID;
    Type type;
    type.id = static_cast<int32_t>(types_.size());
    type.name = name;
    type.size = size;
    types_.push_back(std::move(type));
    return types_.back().id;
}

int32_t DataTypeRegistry::idOf(std::string_view name) const {
    const Type* type = find(name);
    return type != nullptr ? type->id : INVALID_DTYPE_ID;
}

const DataTypeRegistry::Type* DataTypeRegistry::find(int32_t id) const {
    if (id < 0 || static_cast<size_t>(id) >= types_.size()) return nullptr;
    return &types_[static_cast<size_t>(id)];
}

DataTypeRegistry::Type* DataTypeRegistry::typeAt(int32_t id) {
    return const_cast<Type*>(std::as_const(*this).find(id));
}

const DataTypeRegistry::Type* DataTypeRegistry::find(std::string_view name) const {
    for (const Type& type : types_) {
        if (type.name == name) return &type;
    }
    return nullptr;
}

void DataTypeRegistry::attach(SFcnRecord& record) {
    record.dataTypeArg = this;
    record.getDataTypeIdFcn = behaviour.hasLookup ? &DataTypeRegistry::lookupFcn : nullptr;
    record.registerDataTypeFcn = behaviour.hasRegister ? &DataTypeRegistry::registerFcn : nullptr;
    record.setDataTypeSizeFcn = behaviour.hasSetSize ? &DataTypeRegistry::setSizeFcn : nullptr;
    record.setDataTypeZeroFcn = behaviour.hasSetZero ? &DataTypeRegistry::setZeroFcn : nullptr;
}

// --- The functions a record holds --------------------------------------------

int32_t DataTypeRegistry::lookupFcn(void* arg, const char* name) {
    auto* self = static_cast<DataTypeRegistry*>(arg);
    Call call{.kind = CallKind::Lookup, .name = name != nullptr ? name : ""};
    if (name != nullptr) call.id = self->idOf(name);
    self->calls_.push_back(std::move(call));
    return self->calls_.back().id;
}

int32_t DataTypeRegistry::registerFcn(void* arg, const char* name) {
    auto* self = static_cast<DataTypeRegistry*>(arg);
    Call call{.kind = CallKind::Register, .name = name != nullptr ? name : ""};
    const bool refused = name == nullptr || self->behaviour.refuseAllRegistrations ||
                         self->behaviour.refuseNames.count(name) != 0;
    if (!refused) call.id = self->add(name);  // a duplicate or empty name answers INVALID_DTYPE_ID
    self->calls_.push_back(std::move(call));
    return self->calls_.back().id;
}

// Sizes belong to registered types only; a built-in type's size is fixed.
int DataTypeRegistry::setSizeFcn(void* arg, int32_t id, int32_t size) {
    auto* self = static_cast<DataTypeRegistry*>(arg);
    self->calls_.push_back(Call{.kind = CallKind::SetSize, .id = id, .size = size});
    Type* type = self->typeAt(id);
    if (type == nullptr || type->builtIn || size < 0) return 0;
    type->size = size;
    return 1;
}

// Copies as many bytes as the type's size, or UNSIZED_ZERO_VALUE_BYTES while
// it has none. An unknown id or a null value is refused without reading.
int DataTypeRegistry::setZeroFcn(void* arg, int32_t id, const void* zero) {
    auto* self = static_cast<DataTypeRegistry*>(arg);
    Call call{.kind = CallKind::SetZero, .id = id};
    Type* type = self->typeAt(id);
    if (type != nullptr && zero != nullptr) {
        const int32_t bytes = type->size > 0 ? type->size : UNSIZED_ZERO_VALUE_BYTES;
        call.zero.resize(static_cast<size_t>(bytes));
        std::memcpy(call.zero.data(), zero, call.zero.size());
    }
    self->calls_.push_back(std::move(call));
    if (type == nullptr || zero == nullptr || type->builtIn) return 0;
    type->zero = self->calls_.back().zero;
    return 1;
}

}  // namespace simhost
