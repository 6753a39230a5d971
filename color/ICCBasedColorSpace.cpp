// ICCBased spaces: the profile's own CIE-based space, else the alternate
// (held or by reference), else the device space of the component count.
#include "color/ICCBasedColorSpace.h"

#include <utility>
#include <vector>

#include "base/ErrorCode.h"
#include "color/IccProfile.h"
#include "color/ProfileSpaceText.h"
#include "pdf/Document.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StreamReader.h"
#include "ps/OutputSink.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

namespace {

// The decoded profile, or false for data that does not decode or is longer
// than any profile that is read.
bool ReadProfile(Document& doc, ObjectRef ref, PdfObject stream, std::vector<uint8_t>& out) {
    StreamReader reader(doc, ref, stream);
    reader.BeginDecoding();
    // Each piece but the last carries bytes or consumes input, so the
    // pieces are bounded by the profile's limit and the stored data.
    for (uint32_t guard = 0; guard < 0x1000000; ++guard) {
        const uint8_t* bytes = nullptr;
        uint32_t count = 0;
        const int32_t status = reader.ReadChunk(&bytes, &count);
        if (status == kChunkError || count > kMaxProfileBytes - out.size()) break;
        out.insert(out.end(), bytes, bytes + count);
        if (status == kChunkLast) {
            reader.EndDecoding();
            return true;
        }
    }
    reader.EndDecoding();
    return false;
}

}  // namespace

ICCBasedColorSpace::ICCBasedColorSpace(Document& doc, PdfObject naming, OwnedObject object)
    : ColorSpaceResource(doc, naming, std::move(object), ColorSpaceFamily::ICCBased, 0),
      streamRef_(MakeNull()),
      alternateRef_(MakeNull()) {
    PdfObject element = ArrayAt(doc_, object_.Get(), 1);
    if (!IsReference(element)) {
        return;
    }
    streamRef_ = element;
    stream_ = ResolveObject(doc_, RefKey(element));
    // Every space of one profile stream shares one definition, made under the
    // stream's own name (the stream's record is this class too): spaces
    // given directly, image after image, would each carry the profile's
    // tables otherwise.
    const bool ownRecord = IsReference(naming_) && RefKey(naming_) == RefKey(element);
    if (stream_.Is(kStream) && !ownRecord && doc_.registry != nullptr) {
        sharesProfile_ = doc_.registry->Register(ResourceKind::ColorSpace, element, false) == 0;
    }
    PdfObject dict = stream_.Is(kStream) ? StreamDict(doc_, stream_.Get()) : stream_.Get();
    if (!IsDirect(dict, kDictionary)) {
        return;
    }
    PdfObject n = DictGet(doc_, dict, nm::N);
    if (IsDirect(n, kInteger)) {
        components_ = PayloadOf(n);
    }
    if (!DictHas(doc_, dict, nm::Alternate)) {
        return;
    }
    PdfObject alternate = DictGet(doc_, dict, nm::Alternate);
    if (IsReference(alternate)) {
        alternateRef_ = alternate;
        // An alternate that cannot be registered (not a colour space, or one
        // that leads back to this space) is not used.
        ResourceRegistry* registry = doc_.registry;
        if (registry != nullptr && registry->Register(ResourceKind::ColorSpace, alternate, false) != 0) {
            alternateRef_ = MakeNull();
        }
    } else {
        heldAlternate_ = CreateColorSpace(doc_, alternate);
    }
}

ICCBasedColorSpace::~ICCBasedColorSpace() = default;

const std::string& ICCBasedColorSpace::ProfileSpace() {
    if (profileRead_) return profileSpace_;
    profileRead_ = true;
    if (!ProfilesSupported() || !stream_.Is(kStream) || (components_ != 1 && components_ != 3 && components_ != 4)) {
        return profileSpace_;
    }
    const ObjectRef ref = RefKey(streamRef_);
    std::vector<uint8_t> data;
    ProfileDescription description;
    std::string problem;
    if (!ReadProfile(doc_, ref, stream_.Get(), data) ||
        !DescribeProfile(data, components_, description, problem)) {
        // The alternate stands in, so the page loses nothing it can show.
        RecordContentProblem(doc_, kErrColorSpace, ref);
        return profileSpace_;
    }
    AppendProfileSpace(profileSpace_, description);
    // Level 2 has CIEBasedA and CIEBasedABC but not the table spaces
    // (CIEBasedDEF, CIEBasedDEFG): there such profiles use the alternate.
    if (doc_.languageLevel < 3 && profileSpace_.rfind("[/CIEBasedDEF", 0) == 0) profileSpace_.clear();
    return profileSpace_;
}

Status ICCBasedColorSpace::Output(const std::string& prefix) {
    if (!sharesProfile_) {
        const std::string& space = ProfileSpace();
        return space.empty() ? OutputAlternate(prefix) : WriteOutput(doc_, prefix + space);
    }
    ResourceRegistry& registry = *doc_.registry;
    ColorSpaceResource* record = registry.GetColorSpace(streamRef_);
    if (record == nullptr || record->Family() != ColorSpaceFamily::ICCBased ||
        static_cast<ICCBasedColorSpace*>(record)->ProfileSpace().empty()) {
        return OutputAlternate(prefix);
    }
    if (!registry.IsDefined(ResourceKind::ColorSpace, streamRef_)) {
        if (int32_t r = registry.DefineColorSpace(streamRef_)) return r;
    }
    std::string text = prefix;
    registry.ColorSpaceOperand(streamRef_, text, nullptr, nullptr);
    return WriteOutput(doc_, text);
}

Status ICCBasedColorSpace::OutputAlternate(const std::string& prefix) {
    if (heldAlternate_) {
        return heldAlternate_->Output(prefix);
    }
    ResourceRegistry* registry = doc_.registry;
    if (IsReference(alternateRef_) && RefKey(alternateRef_).number != 0 && registry != nullptr &&
        registry->GetColorSpace(alternateRef_) != nullptr) {
        if (!registry->IsDefined(ResourceKind::ColorSpace, alternateRef_)) {
            if (int32_t r = registry->DefineColorSpace(alternateRef_)) return r;
        }
        std::string text = prefix;
        registry->ColorSpaceOperand(alternateRef_, text, nullptr, nullptr);
        return WriteOutput(doc_, text);
    }
    // No usable alternate (none given, or one that could not be made): the
    // device space with the profile's number of components.
    const char* device = DeviceSpaceForComponents(components_);
    if (*device == '\0') {
        RecordError(doc_, kErrColorSpace, naming_);
        return kErrColorSpace;
    }
    return WriteOutput(doc_, prefix + device);
}

}  // namespace velpra
