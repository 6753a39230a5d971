// The CFF font-set writer and the Name INDEX reader.
#include "fonts/CffFontSet.h"

#include <new>
#include <vector>

#include "fonts/FontProgram.h"
#include "fonts/FontResource.h"
#include "pdf/Document.h"
#include "ps/DataEmbedding.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"

namespace velpra {

namespace {

// Big-endian reads against the total data length.
class CffReader {
public:
    explicit CffReader(std::span<const uint8_t> data) : data_(data) {}

    bool Card8(uint32_t* value) { return Number(1, value); }
    bool Card16(uint32_t* value) { return Number(2, value); }
    // Four bytes are the most that fit in the uint32_t result.
    bool Offset(uint32_t size, uint32_t* value) { return size >= 1 && size <= 4 && Number(size, value); }
    // The position is not checked here: past the end, Remaining gives 0 and the next read fails.
    void Seek(size_t position) { cursor_ = position; }
    size_t Remaining() const { return cursor_ < data_.size() ? data_.size() - cursor_ : 0; }
    const uint8_t* Here() const { return data_.data() + cursor_; }
    bool Skip(size_t count) {
        if (count > Remaining()) return false;
        cursor_ += count;
        return true;
    }

private:
    bool Number(uint32_t size, uint32_t* value) {
        // On failure both value and the cursor stay as they were.
        if (size > Remaining()) return false;
        uint32_t v = 0;
        for (uint32_t i = 0; i < size; ++i) v = (v << 8) | data_[cursor_ + i];
        cursor_ += size;
        *value = v;
        return true;
    }

    std::span<const uint8_t> data_;
    size_t cursor_ = 0;
};

}  // namespace

// Leaves the last acceptable entry of the Name INDEX in name, which stays untouched when there is
// none. A bad entry makes the result -1 without ending the loop, so name may be set even then.
Status ReadCffFontName(std::span<const uint8_t> data, std::string& name, size_t bufferSize) {
    CffReader reader(data);
    uint32_t major, minor, hdrSize, offSize;
    if (!reader.Card8(&major) || !reader.Card8(&minor) || !reader.Card8(&hdrSize) || !reader.Card8(&offSize)) {
        return -1;
    }
    // The INDEX starts at the header size the data states, which need not be the four bytes just
    // read.
    reader.Seek(hdrSize);
    uint32_t count;
    if (!reader.Card16(&count)) return -1;
    if (count == 0) return 0;
    uint32_t indexOffSize;
    if (!reader.Card8(&indexOffSize) || indexOffSize < 1 || indexOffSize > 4) return -1;
    // Each offset takes at least one byte of the data: the count is bounded
    // by what the file holds before anything is allocated.
    if (uint64_t{count + 1} * indexOffSize > reader.Remaining()) return -1;
    std::vector<uint32_t> offsets;
    try {
        offsets.resize(count + 1);
    } catch (const std::bad_alloc&) {
        return kErrMemory;
    }
    for (uint32_t& offset : offsets) {
        if (!reader.Offset(indexOffSize, &offset)) return -1;
    }
    // Keeps the subtraction below from going negative and wrapping to a huge length.
    if (offsets[count] < offsets[0]) return -1;
    uint64_t dataLength = uint64_t{offsets[count]} - offsets[0];
    // Taken before Skip moves the cursor; Skip then confirms that the bytes are there.
    const uint8_t* names = reader.Here();
    if (!reader.Skip(dataLength)) return -1;
    int32_t result = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t begin = offsets[i];
        uint32_t end = offsets[i + 1];
        // Offsets between the first and the last are checked only here. They count from 1: with
        // offsets 1 and 7, dataLength is 6 and the name takes bytes 0 to 5 of names.
        if (begin < 1 || end < begin || end - 1 > dataLength) {
            result = -1;
            continue;
        }
        size_t length = end - begin;
        if (length == 0 || length >= bufferSize) {
            result = -1;
            continue;
        }
        name.assign(reinterpret_cast<const char*>(names + begin - 1), length);
    }
    return result;
}

Status WriteCffFontSetData(Document& doc, std::span<const uint8_t> cff, std::string& name) {
    if (cff.empty()) return 0;
    std::string text = "/FontSetInit /ProcSet findresource begin\n";
    std::string read = "/TestCFF ";
    // StartData reads this many raw bytes, so the count must match what the second write sends.
    AppendInt(read, static_cast<int64_t>(cff.size()));
    read += " StartData\n";
    AppendBeginData(text, read, cff.size());
    int32_t result = WriteOutput(doc, text);
    // Later writes are skipped after an error, so the first one is returned.
    if (result == 0) result = WriteOutput(doc, cff.data(), static_cast<uint32_t>(cff.size()));
    if (result == 0) result = WriteOutput(doc, "\n%%EndData\n");
    // The font set is written either way; name keeps what could be read of it.
    (void)ReadCffFontName(cff, name);
    return result;
}

Status WriteCffFontSet(FontResource& font, PdfObject program) {
    Document& doc = font.Doc();
    ResolvedObject stream;
    std::vector<uint8_t> data;
    int32_t result = DecodeFontProgram(doc, font.Reference(), program, stream, data);
    // Leaves before the font's name is touched.
    if (result != 0) return result;
    // Starting from the current name lets the font keep it when the program yields none.
    std::string name = font.FontName();
    result = WriteCffFontSetData(doc, data, name);
    font.SetFontName(std::move(name));
    return result;
}

}  // namespace velpra
