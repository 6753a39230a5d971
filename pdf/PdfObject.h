#pragma once
// The 8-byte PDF value. Scalars live inside it; strings, dictionaries, arrays
// and streams keep their contents in one ObjectPool block each, and the value
// carries the block's handle. Values are copied freely; blocks are owned by
// whoever resolved or copied them and are freed with Release (or all at once
// when the file closes).
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>

#include "pdf/FixedNames.h"
#include "pdf/ObjectPool.h"

namespace velpra {

class Document;

enum PdfObjectType : uint16_t {
    kNull = 0,
    kInteger = 1,
    kReal = 2,
    kBoolean = 3,
    kName = 4,
    kMark = 9,
    kKeyword = 10,
    kString = 11,
    kDictionary = 12,
    kArray = 13,
    kStream = 14,
};

enum StringKindCode : uint16_t { kLiteralString = 0, kHexString = 1 };

inline constexpr uint16_t kReferenceFlag = 0xFFFF;

struct PdfObject {
    uint16_t refFlag = 0;  // 0 direct value, 0xFFFF indirect reference
    uint16_t type = 0;     // PdfObjectType, or the generation of a reference
    uint32_t payload = 0;  // value, NameId, block handle or object number
};
static_assert(sizeof(PdfObject) == 8);

struct ObjectRef {
    uint32_t number = 0;
    uint16_t generation = 0;
    friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

struct ObjectRefHash {
    size_t operator()(const ObjectRef& r) const noexcept {
        return std::hash<uint64_t>{}((uint64_t{r.number} << 16) | r.generation);
    }
};

// Packs the first up to four characters of a keyword, first character in the
// most significant used byte, each taken as a signed 8-bit value.
constexpr int32_t OperatorCode(std::string_view word) {
    uint32_t code = 0;
    for (size_t i = 0; i < word.size() && i < 4; ++i) {
        code = (code << 8) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(word[i])));
    }
    return static_cast<int32_t>(code);
}

// ---- constructors (block constructors give null when the pool has no memory)
PdfObject MakeNull();
PdfObject MakeInteger(int32_t value);
PdfObject MakeReal(float value);
PdfObject MakeBoolean(int value);
PdfObject MakeName(NameId id);
PdfObject MakeKeyword(int32_t code);
PdfObject MakeMark();
PdfObject MakeReference(uint32_t number, uint32_t generation);

// ---- accessors
uint16_t TypeOf(PdfObject object);
bool IsReference(PdfObject object);
ObjectRef RefKey(PdfObject reference);
int32_t PayloadOf(PdfObject object);
float RealOf(PdfObject object);
bool SameObject(PdfObject a, PdfObject b);
// A direct value of the given type (a reference is never one).
inline bool IsDirect(PdfObject object, uint16_t type) {
    return object.refFlag == 0 && object.type == type;
}
// A direct name value that is name.
inline bool IsName(PdfObject object, NameId name) {
    return IsDirect(object, kName) && static_cast<NameId>(PayloadOf(object)) == name;
}

struct DictEntry {
    NameId key = 0;
    PdfObject value;
};

// ---- values in the blocks of a document's pool (block constructors give
// null when the pool has no memory)
class OwnedObject;
// The stream takes the blocks of dictionary.
OwnedObject MakeString(Document& doc, const uint8_t* bytes, uint32_t length, uint16_t kind);
OwnedObject MakeDictionary(Document& doc, uint32_t slotCount);
OwnedObject MakeArray(Document& doc, uint32_t elementCount);
OwnedObject MakeStream(Document& doc, uint32_t dataOffset, uint32_t dataLength, PdfObject dictionary);
PdfObject DictGet(const Document& doc, PdfObject dictionary, NameId key);
bool DictHas(const Document& doc, PdfObject dictionary, NameId key);
void DictSet(Document& doc, PdfObject dictionary, NameId key, PdfObject value);
// Writes slot index directly (key 0 empties it); ignored when index is not
// below DictCount. For builders that fill a fresh dictionary in order and
// keep track of repeated keys themselves.
void DictSetAt(Document& doc, PdfObject dictionary, uint32_t index, NameId key, PdfObject value);
uint32_t DictCount(const Document& doc, PdfObject dictionary);
DictEntry DictEntryAt(const Document& doc, PdfObject dictionary, uint32_t index);
PdfObject ArrayAt(const Document& doc, PdfObject array, uint32_t index);
void ArraySet(Document& doc, PdfObject array, uint32_t index, PdfObject value);
uint32_t ArrayCount(const Document& doc, PdfObject array);
// Bytes of a String block in their source form; empty for anything else.
std::span<const uint8_t> StringData(const Document& doc, PdfObject string);
uint16_t StringKind(const Document& doc, PdfObject string);
PdfObject StreamDict(const Document& doc, PdfObject stream);
uint32_t StreamDataOffset(const Document& doc, PdfObject stream);
uint32_t StreamDataLength(const Document& doc, PdfObject stream);
OwnedObject DeepCopy(Document& doc, PdfObject object);
// Bytes of the pool blocks of object and of everything inside it, down to
// the depth DeepCopy reaches; *complete is set false when DeepCopy would
// leave out a container nested deeper.
size_t BlockBytes(const Document& doc, PdfObject object, bool* complete);
// Frees the blocks of a value no owner holds (values taken out of an owner,
// or out of a container that is being emptied).
void Release(Document& doc, PdfObject object);

// Number helpers for callers that accept Integer or Real.
bool IsNumber(PdfObject object);
float NumberOf(PdfObject object);  // 0 for a non-number

// Ownership of PDF values in the type. A PdfObject is a borrowed view: it
// may be read, copied and handed on, but its blocks belong to someone else.
// An OwnedObject holds a value whose blocks it frees when it goes (what
// ResolveObject, DeepCopy and the block constructors give). Move-only.
class [[nodiscard]] OwnedObject {
public:
    OwnedObject() = default;
    // Takes ownership of value's blocks, which belong to doc's pool.
    OwnedObject(Document& doc, PdfObject value) : doc_(&doc), value_(value) {}
    OwnedObject(const OwnedObject&) = delete;
    OwnedObject& operator=(const OwnedObject&) = delete;
    OwnedObject(OwnedObject&& other) noexcept
        : doc_(std::exchange(other.doc_, nullptr)), value_(std::exchange(other.value_, PdfObject{})) {}
    OwnedObject& operator=(OwnedObject&& other) noexcept {
        if (this != &other) {
            Reset();
            doc_ = std::exchange(other.doc_, nullptr);
            value_ = std::exchange(other.value_, PdfObject{});
        }
        return *this;
    }
    ~OwnedObject() { Reset(); }

    // The value, borrowed for as long as this owner holds it.
    PdfObject Get() const { return value_; }
    uint16_t Type() const { return TypeOf(value_); }
    bool Is(uint16_t type) const { return IsDirect(value_, type); }
    bool IsNull() const { return IsDirect(value_, kNull) && !IsReference(value_); }

    // Gives the blocks up to the caller, who stores the value in a container
    // that then owns it (or releases it).
    PdfObject Take() {
        doc_ = nullptr;
        return std::exchange(value_, PdfObject{});
    }
    // Frees the blocks now; the owner holds null afterwards.
    void Reset();

private:
    Document* doc_ = nullptr;
    PdfObject value_;
};


}  // namespace velpra
