// Fuzz target for reading: opens arbitrary bytes as a PDF, resolves every
// object the cross-reference table lists, decodes every stream, and builds
// and writes every page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/FileJob.h"
#include "api/PsDocumentWriter.h"
#include "api/Session.h"
#include "pdf/ObjectResolver.h"
#include "pdf/PdfOpener.h"
#include "pdf/StreamReader.h"

namespace {

int32_t DiscardOutput(const uint8_t*, uint32_t) { return 0; }

std::string CodecDirectory() {
    if (const char* dir = std::getenv("VELPRA_CODEC_DIR")) {
        return dir;
    }
#ifdef VELPRA_BUILD_DIR
    return VELPRA_BUILD_DIR;
#else
    return "./";
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velpra;
    if (size > (1u << 24)) {
        return 0;
    }
    Session session;
    session.nameTable.Build();
    (void)session.codecLibrary.Load(CodecDirectory(), session.errorInfo);
    session.fileJob = std::make_unique<FileJob>(session, "fuzz.pdf", DiscardOutput);
    FileJob& file = *session.fileJob;
    // The last byte chooses the mode damaged content is read in, so that
    // every seed keeps its mode and both modes are explored.
    file.tolerant = size > 0 && (data[size - 1] & 1) != 0;
    if (OpenPdfBuffer(file, data, static_cast<uint32_t>(size)) == 0) {
        std::vector<ObjectRef> refs;
        file.xref.ForEach([&](ObjectRef ref, const XrefEntry&) {
            if (refs.size() < 4096) refs.push_back(ref);
        });
        for (ObjectRef ref : refs) {
            OwnedObject object = ResolveObject(file, ref);
            if (object.Is(kStream)) {
                StreamReader reader(file, ref, object.Get());
                std::vector<uint8_t> out;
                (void)reader.DecodeStream(out);
            }
        }
        file.documentWriter = std::make_unique<PsDocumentWriter>(file);
        if (file.documentWriter->Begin() == 0) {
            (void)file.documentWriter->OutputGlobalResources();
            uint32_t pages = file.documentWriter->PageCount();
            for (uint32_t n = 1; n <= pages && n <= 16; ++n) {
                (void)file.documentWriter->OutputPage(n);
            }
            file.documentWriter->End();
        }
        file.documentWriter.reset();
    }
    ClosePdfFile(file);
    session.fileJob.reset();
    session.nameTable.Clear();
    session.objectPool.FreeAll();
    return 0;
}
