#pragma once
// Documents run through qpdf at test time (encrypted, or rewritten in the
// clear with the same object layout), from bytes the tests build.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/Document.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StringDecoding.h"

namespace velpra::test {

inline bool HaveQpdf() { return std::system("qpdf --version > /dev/null 2>&1") == 0; }

class QpdfFile {
public:
    // args: qpdf options such as "--encrypt U O 128 --"; empty rewrites the
    // document without encryption. bytes() stays empty when qpdf fails.
    QpdfFile(const std::string& input, const std::string& args) {
        char pattern[] = "/tmp/velpra-qpdf-XXXXXX";
        const char* dir = mkdtemp(pattern);
        if (dir == nullptr) return;
        dir_ = dir;
        const std::string in = dir_ + "/in.pdf";
        const std::string out = dir_ + "/out.pdf";
        std::ofstream(in, std::ios::binary) << input;
        const std::string command = "qpdf --allow-weak-crypto --static-id --object-streams=disable " + args +
                                    " " + in + " " + out + " > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        // Exit status 3: written, with warnings.
        if (status != -1 && WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3)) {
            std::ifstream file(out, std::ios::binary);
            std::stringstream bytes;
            bytes << file.rdbuf();
            bytes_ = bytes.str();
        }
    }
    ~QpdfFile() {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    QpdfFile(const QpdfFile&) = delete;
    QpdfFile& operator=(const QpdfFile&) = delete;

    const std::string& bytes() const { return bytes_; }

private:
    std::string dir_;
    std::string bytes_;
};

// Bytes as lowercase hexadecimal digits (for the strings of rebuilt documents).
inline std::string HexText(std::span<const uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// What a rebuilt document needs of an encrypted one: O, U, P and the first
// ID value, as bytes.
struct EncryptionEntries {
    std::vector<uint8_t> owner, user, id;
    int32_t permissions = 0;
};

inline EncryptionEntries ReadEncryptionEntries(Document& doc) {
    EncryptionEntries entries;
    OwnedObject dict = ResolveObject(doc, RefKey(doc.encryptObject.Get()));
    entries.owner = DecodeStringBytes(doc, DictGet(doc, dict.Get(), nm::O));
    entries.user = DecodeStringBytes(doc, DictGet(doc, dict.Get(), nm::U));
    entries.permissions = PayloadOf(DictGet(doc, dict.Get(), nm::P));
    entries.id = doc.documentIdFirst;
    return entries;
}

}  // namespace velpra::test
