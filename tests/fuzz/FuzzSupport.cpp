/*
 * Takes a PDF held in memory through the whole conversion for the fuzz targets, and builds small
 * PDFs for them. ConvertChecked runs ConvertBuffer with a sink that collects the output, then
 * passes the text to CheckOutputOrFail, which aborts on a problem. Each conversion has a session
 * of its own, while the codec module is held for the whole process through one global pointer.
 */
#include "FuzzSupport.h"

#include "OutputCheck.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "api/FileJob.h"
#include "api/PsDocumentWriter.h"
#include "api/Session.h"
#include "pdf/ObjectResolver.h"
#include "pdf/PdfOpener.h"
#include "pdf/StreamReader.h"
#include "platform/DynamicLibrary.h"

namespace velpra::fuzz {

// The environment variable wins over the directory set at build time. The file name is appended
// without a separator, so the directory has to end in one, as "./" does.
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

// Never freed; a global, so that the leak checker sees it held.
DynamicLibrary* g_pinnedCodecModule = nullptr;

void KeepCodecModuleLoaded() {
    if (g_pinnedCodecModule != nullptr) {
        return;
    }
    // The pointer is set before loading, so a failed load is reported once and not tried again for
    // every input.
    g_pinnedCodecModule = new DynamicLibrary;
    if (!g_pinnedCodecModule->Load(CodecDirectory() + CodecModuleFileName())) {
        std::fprintf(stderr, "fuzz: cannot load the codec module from %s\n", CodecDirectory().c_str());
    }
}

namespace {

void DecodeEveryStream(FileJob& file) {
    // The references are gathered first, 4096 at most, so that no object is resolved while the
    // table is being walked.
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
}

}  // namespace

ConvertOutcome ConvertBuffer(std::span<const uint8_t> bytes, const ConvertSettings& settings,
                             const OutputSinkFunction& sink) {
    ConvertOutcome outcome;
    // Input above 16 MiB is passed over with an outcome that has not begun. The limit also keeps
    // the size within the 32 bits used below.
    if (bytes.size() > (1u << 24)) {
        return outcome;
    }
    KeepCodecModuleLoaded();
    Session session;
    session.nameTable.Build();
    (void)session.codecLibrary.Load(CodecDirectory(), session.errorInfo);
    session.fileJob = std::make_unique<FileJob>(session, "fuzz.pdf", nullptr);
    FileJob& file = *session.fileJob;
    file.output = sink ? sink : OutputSinkFunction([](const uint8_t*, uint32_t) { return int32_t{0}; });
    file.tolerant = settings.tolerant;
    if (OpenPdfBuffer(file, bytes.data(), static_cast<uint32_t>(bytes.size())) == 0) {
        if (settings.decodeEveryStream) {
            DecodeEveryStream(file);
        }
        file.documentWriter = std::make_unique<PsDocumentWriter>(file);
        if (file.documentWriter->Begin() == 0) {
            outcome.begun = true;
            // A failure here does not stop the pages. It is kept in the outcome, because the
            // output may then not be checked as complete.
            outcome.globalResourcesWritten = file.documentWriter->OutputGlobalResources() == 0;
            const uint32_t pages = file.documentWriter->PageCount();
            for (uint32_t n = 1; n <= pages && n <= settings.maxPages; ++n) {
                ++outcome.pagesRequested;
                if (file.documentWriter->OutputPage(n) == 0) ++outcome.pagesWritten;
            }
            file.documentWriter->End();
        }
        // The writer was built on the file job, so it goes first, then the file is closed and the
        // job released. The session's name table and object pool are emptied last.
        file.documentWriter.reset();
    }
    ClosePdfFile(file);
    session.fileJob.reset();
    session.nameTable.Clear();
    session.objectPool.FreeAll();
    return outcome;
}

CheckedConversion ConvertChecked(std::span<const uint8_t> bytes, const ConvertSettings& settings, bool check) {
    CheckedConversion result;
    result.outcome = ConvertBuffer(bytes, settings, [&result](const uint8_t* data, uint32_t length) {
        // Once output has been refused it stays refused, even if a later piece would fit. The
        // limit is 256 MiB.
        if (result.refused || result.output.size() + length > (size_t{256} << 20)) {
            result.refused = true;
            return int32_t{-1};
        }
        result.output.append(reinterpret_cast<const char*>(data), length);
        return int32_t{0};
    });
    const ConvertOutcome& outcome = result.outcome;
    // Output cut off by the limit is not checked, since its missing end would be reported as a
    // fault.
    if (check && outcome.begun && !result.refused) {
        CheckOutputOrFail(result.output, true,
                          outcome.globalResourcesWritten && outcome.pagesWritten == outcome.pagesRequested);
    }
    return result;
}

// The object at index 0 becomes number 1 and has to be the catalog, as the trailer names it as the
// root.
std::string PdfOfObjects(const std::vector<std::string>& objects) {
    std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[32];
        // Every entry is exactly 20 bytes, as the cross-reference format requires, so the space
        // before the line feed must stay.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string StreamObject(std::string_view entries, std::string_view data) {
    std::string object = "<< ";
    object += entries;
    // Length counts the data alone, not the line feed written before endstream.
    object += " /Length " + std::to_string(data.size()) + " >>\nstream\n";
    object += data;
    object += "\nendstream";
    return object;
}

void CheckOutputOrFail(std::string_view output, bool wholeDocument, bool complete) {
    const OutputCheckResult check = CheckOutput(output, wholeDocument, complete);
    if (!check.ok) {
        // Shows up to 240 bytes around the problem: offset 1000 starts the extract at 880, and
        // offset 50 starts it at 0.
        const size_t from = check.offset > 120 ? check.offset - 120 : 0;
        Fail(("output check: " + check.problem + " at offset " + std::to_string(check.offset)).c_str(),
             output.substr(from, 240));
    }
}

}  // namespace velpra::fuzz

// libFuzzer calls this once before the first input: the module's counters
// are then in place from the start.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    velpra::fuzz::KeepCodecModuleLoaded();
    return 0;
}
