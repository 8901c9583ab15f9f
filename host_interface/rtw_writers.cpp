// The code-generation record writers. The host decides how the record looks;
// these decide which calls reach the host, with which arguments and in which
// order, and refuse a block's misuse before the host sees it.

#include "rtw_writers.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* MSG_PAIR_INVALID_KIND = "Invalid SSWRITE_VALUE_type passed to ssWriteRTWNameValuePair";
constexpr const char* MSG_PAIR_INVALID_NAME = "Invalid name passed to ssWriteRTWNameValuePair";
constexpr const char* MSG_PAIR_INVALID_DIMENSIONS =
    "Invalid number of rows or columns passed to ssWriteRTWNameValuePair";
constexpr const char* MSG_PAIR_NULL_VALUE = "Invalid value (NULL) passed to ssWriteRTWNameValuePair";
constexpr const char* MSG_SETTINGS_INVALID_KIND = "Invalid SSWRITE_VALUE_type passed to ssWriteRTWParamSettings";
constexpr const char* MSG_WORK_VECT_INVALID_NAME =
    "Invalid work vector name (vectName) passed to ssWriteRTWWorkVect (must be RWork, IWork, or PWork";
constexpr const char* MSG_WORK_VECT_NO_NAMES = "nNames argument to ssWriteRTWWorkVect must be greater than 0";
constexpr const char* FMT_WORK_VECT_MISMATCH =
    "Error in ssWriteRTWWorkVect.  The total number of %sDefines written to the .rtw file (= %d), "
    "should be equal to number of %s (= %d), registered in mdlInitializeSizes";

constexpr const char* PARAM_SETTINGS_OPEN = "SFcnParamSettings {";
constexpr const char* BLOCK_CLOSE = "}";
// The names around a work vector's name: Num<vector>Defines and
// <vector>Define {.
constexpr char NUM_DEFINES_PREFIX[] = "Num";
constexpr char NUM_DEFINES_SUFFIX[] = "Defines";
constexpr char DEFINE_OPEN_SUFFIX[] = "Define {";

constexpr int WRITTEN = 1;  // what a writer and the host's functions answer on success
constexpr int REFUSED = 0;  // what a writer answers when it refuses its own arguments
constexpr size_t NAME_BUFFER_SIZE = 40;

// The mismatch message of ssWriteRTWWorkVect must outlive the call, since the
// error status points at it; it is the only state the writers keep. Its
// longest text, with a five-letter name and two 32-bit numbers, is 189
// characters.
char workVectErrorBuffer[200];

bool isValueKind(int32_t kind) {
    return kind >= SSWRITE_VALUE_STR && kind <= SSWRITE_VALUE_DTYPE_ML_2DMAT;
}

bool isMatrixKind(int32_t kind) {
    return kind == SSWRITE_VALUE_2DMAT || kind == SSWRITE_VALUE_DTYPE_2DMAT || kind == SSWRITE_VALUE_DTYPE_ML_2DMAT;
}

bool hasSeparateParts(int32_t kind) {
    return kind == SSWRITE_VALUE_DTYPE_ML_VECT || kind == SSWRITE_VALUE_DTYPE_ML_2DMAT;
}

// What the host receives besides kind, name and value.
struct PairShape {
    int32_t dtInfo = 0;
    int32_t nRows = 1;
    int32_t nCols = 1;
};

// Reads a kind's trailing arguments in the order that kind takes them;
// whatever it does not take keeps its default.
PairShape shapeOf(int32_t kind, const RTWTrailingArgs& trailing) {
    const int32_t* arg = trailing.arg;
    switch (kind) {
    case SSWRITE_VALUE_VECT_STR: return {0, arg[0], 1};
    case SSWRITE_VALUE_NUM:
    case SSWRITE_VALUE_DTYPE_NUM: return {arg[0], 1, 1};
    case SSWRITE_VALUE_VECT:
    case SSWRITE_VALUE_DTYPE_VECT:
    case SSWRITE_VALUE_DTYPE_ML_VECT: return {arg[0], arg[1], 1};
    case SSWRITE_VALUE_2DMAT:
    case SSWRITE_VALUE_DTYPE_2DMAT:
    case SSWRITE_VALUE_DTYPE_ML_2DMAT: return {arg[0], arg[1], arg[2]};
    default:  // SSWRITE_VALUE_STR, SSWRITE_VALUE_QSTR
        return {};
    }
}

// Kinds 9 and 10 carry the address of a real/imaginary pair. A pair address
// that is null is refused like any other null value.
bool hasValue(int32_t kind, const void* value, int32_t dtInfo) {
    if (value == nullptr) return false;
    if (!hasSeparateParts(kind)) return true;
    const auto* parts = static_cast<const RTWComplexParts*>(value);
    if (parts->realData == nullptr) return false;
    return !dtInfoIsComplex(dtInfo) || parts->imagData != nullptr;
}

int forwardPair(SFcnRecord* S, int32_t kind, const char* name, const void* value, const PairShape& shape) {
    SFcnModelInfo* info = S->modelInfo;
    return info->writeRTWNameValuePairFcn(info->writeRTWFcnArg, kind, name, value, shape.dtInfo, shape.nRows,
                                          shape.nCols);
}

int refuse(SFcnRecord* S, const char* message) {
    setErrorStatus(S, message);
    return REFUSED;
}

// One setting as the name/value writer takes it. A setting lists dtInfo after
// its dimensions, the writer takes it first; kinds 3 to 5 carry none and are
// written as real doubles.
int writeSetting(SFcnRecord* S, const RTWParamSetting& setting) {
    const int32_t kind = setting.kind;
    const char* name = setting.name;
    switch (kind) {
    case SSWRITE_VALUE_STR:
    case SSWRITE_VALUE_QSTR: return ssWriteRTWNameValuePair(S, kind, name, setting.value);
    case SSWRITE_VALUE_VECT_STR: return ssWriteRTWNameValuePair(S, kind, name, setting.value, {setting.nItems});
    case SSWRITE_VALUE_NUM: {
        const double number = setting.number;  // the host reads it during the call
        return ssWriteRTWNameValuePair(S, kind, name, &number, {DTYPE_DOUBLE});
    }
    case SSWRITE_VALUE_VECT:
        return ssWriteRTWNameValuePair(S, kind, name, setting.value, {DTYPE_DOUBLE, setting.nItems});
    case SSWRITE_VALUE_2DMAT:
        return ssWriteRTWNameValuePair(S, kind, name, setting.value, {DTYPE_DOUBLE, setting.nRows, setting.nCols});
    case SSWRITE_VALUE_DTYPE_NUM: return ssWriteRTWNameValuePair(S, kind, name, setting.value, {setting.dtInfo});
    case SSWRITE_VALUE_DTYPE_VECT:
        return ssWriteRTWNameValuePair(S, kind, name, setting.value, {setting.dtInfo, setting.nItems});
    case SSWRITE_VALUE_DTYPE_2DMAT:
        return ssWriteRTWNameValuePair(S, kind, name, setting.value, {setting.dtInfo, setting.nRows, setting.nCols});
    case SSWRITE_VALUE_DTYPE_ML_VECT: {
        const RTWComplexParts parts{setting.realData, setting.imagData};
        return ssWriteRTWNameValuePair(S, kind, name, &parts, {setting.dtInfo, setting.nItems});
    }
    default: {  // SSWRITE_VALUE_DTYPE_ML_2DMAT; the caller has checked the kind
        const RTWComplexParts parts{setting.realData, setting.imagData};
        return ssWriteRTWNameValuePair(S, kind, name, &parts, {setting.dtInfo, setting.nRows, setting.nCols});
    }
    }
}

// The three work vectors, whose names are all of one length.
constexpr std::string_view RWORK = "RWork";
constexpr std::string_view IWORK = "IWork";
constexpr std::string_view PWORK = "PWork";
constexpr size_t WORK_VECT_NAME_LENGTH = 5;
static_assert(RWORK.size() == WORK_VECT_NAME_LENGTH && IWORK.size() == WORK_VECT_NAME_LENGTH &&
              PWORK.size() == WORK_VECT_NAME_LENGTH);

// The length that mdlInitializeSizes registered for a work vector, or null
// for a name that is not one of the three.
const int32_t* registeredLength(const SFcnRecord* S, const char* vectName) {
    const std::string_view name(vectName);  // measured once, compared with each
    if (name == RWORK) return &S->sizes.numRWork;
    if (name == IWORK) return &S->sizes.numIWork;
    if (name == PWORK) return &S->sizes.numPWork;
    return nullptr;
}

// Copies prefix, a work vector's name and suffix, with its terminating null,
// into the name buffer. vectName is one of the three names; the lengths are
// constants, so the bound is checked when this compiles.
template <size_t PrefixSize, size_t SuffixSize>
void composeWorkVectName(char (&buffer)[NAME_BUFFER_SIZE], const char (&prefix)[PrefixSize], const char* vectName,
                         const char (&suffix)[SuffixSize]) {
    constexpr size_t prefixLength = PrefixSize - 1;
    static_assert(prefixLength + WORK_VECT_NAME_LENGTH + SuffixSize <= NAME_BUFFER_SIZE, "the name fits its buffer");
    std::memcpy(buffer, prefix, prefixLength);
    std::memcpy(buffer + prefixLength, vectName, WORK_VECT_NAME_LENGTH);
    std::memcpy(buffer + prefixLength + WORK_VECT_NAME_LENGTH, suffix, SuffixSize);
}

}  // namespace

int writeRTWStr(SFcnRecord* S, const char* text) {
    SFcnModelInfo* info = S->modelInfo;
    return info->writeRTWStrFcn(info->writeRTWFcnArg, text);
}

int ssWriteRTWNameValuePair(SFcnRecord* S, int32_t kind, const char* name, const void* value,
                            RTWTrailingArgs trailing) {
    if (!isValueKind(kind)) return refuse(S, MSG_PAIR_INVALID_KIND);
    const PairShape shape = shapeOf(kind, trailing);
    if (name == nullptr || name[0] == '\0') return refuse(S, MSG_PAIR_INVALID_NAME);
    if (shape.nRows < 0 || shape.nCols < 0) return refuse(S, MSG_PAIR_INVALID_DIMENSIONS);

    if (isMatrixKind(kind) && (shape.nRows == 0 || shape.nCols == 0)) {
        if (shape.nRows != shape.nCols) return refuse(S, MSG_PAIR_INVALID_DIMENSIONS);
        return forwardPair(S, kind, name, value, shape);  // an empty matrix has no data to test
    }
    if (shape.nRows == 0) return forwardPair(S, kind, name, value, shape);  // an empty vector

    if (!hasValue(kind, value, shape.dtInfo)) return refuse(S, MSG_PAIR_NULL_VALUE);
    return forwardPair(S, kind, name, value, shape);
}

int ssWriteRTWParamSettings(SFcnRecord* S, int32_t nSettings, const RTWParamSetting* settings) {
    if (nSettings < 1) return REFUSED;

    int result = writeRTWStr(S, PARAM_SETTINGS_OPEN);
    if (result != WRITTEN) return result;

    for (int32_t i = 0; i < nSettings; ++i) {
        if (!isValueKind(settings[i].kind)) return refuse(S, MSG_SETTINGS_INVALID_KIND);
        result = writeSetting(S, settings[i]);
        if (result != WRITTEN) return result;
    }
    return writeRTWStr(S, BLOCK_CLOSE);
}

int ssWriteRTWWorkVect(SFcnRecord* S, const char* vectName, int32_t nNames, const WorkVectEntry* entries) {
    const int32_t* registered = registeredLength(S, vectName);
    if (registered == nullptr) return refuse(S, MSG_WORK_VECT_INVALID_NAME);
    if (nNames < 1) return refuse(S, MSG_WORK_VECT_NO_NAMES);

    char nameBuffer[NAME_BUFFER_SIZE];
    composeWorkVectName(nameBuffer, NUM_DEFINES_PREFIX, vectName, NUM_DEFINES_SUFFIX);
    int result = ssWriteRTWNameValuePair(S, SSWRITE_VALUE_DTYPE_NUM, nameBuffer, &nNames, {DTYPE_INT32});
    if (result != WRITTEN) return result;
    composeWorkVectName(nameBuffer, "", vectName, DEFINE_OPEN_SUFFIX);  // the same for every entry

    // The start index is summed with wrap-around, as the host's int32
    // arithmetic would, so that absurd widths cannot overflow.
    uint32_t startIndex = 0;
    for (int32_t i = 0; i < nNames; ++i) {
        const WorkVectEntry& entry = entries[i];
        if ((result = writeRTWStr(S, nameBuffer)) != WRITTEN) return result;
        result = ssWriteRTWNameValuePair(S, SSWRITE_VALUE_QSTR, "Name", entry.name);
        if (result != WRITTEN) return result;
        const int32_t width = entry.width;
        result = ssWriteRTWNameValuePair(S, SSWRITE_VALUE_DTYPE_NUM, "Width", &width, {DTYPE_INT32});
        if (result != WRITTEN) return result;
        const int32_t start = static_cast<int32_t>(startIndex);
        result = ssWriteRTWNameValuePair(S, SSWRITE_VALUE_DTYPE_NUM, "StartIndex", &start, {DTYPE_INT32});
        if (result != WRITTEN) return result;
        if ((result = writeRTWStr(S, BLOCK_CLOSE)) != WRITTEN) return result;
        startIndex += static_cast<uint32_t>(width);
    }

    const int32_t totalWidth = static_cast<int32_t>(startIndex);
    if (totalWidth == *registered) return WRITTEN;
    std::snprintf(workVectErrorBuffer, sizeof workVectErrorBuffer, FMT_WORK_VECT_MISMATCH, vectName,
                  static_cast<int>(totalWidth), vectName, static_cast<int>(*registered));
    return refuse(S, workVectErrorBuffer);
}
