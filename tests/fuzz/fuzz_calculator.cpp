// Fuzz target for calculator (type 4) functions: the input is the program.
// The checker decides whether it may be copied into the output; an accepted
// program must scan as one balanced procedure. The program is then used as
// a tint transform and as a shading function in a small PDF, and the
// converted document checked like every output.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "graphics/CalculatorFunction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velpra;
    if (size > (1u << 16)) return 0;
    const std::string_view program(reinterpret_cast<const char*>(data), size);
    if (IsCalculatorProgram({data, size})) {
        // Strings and unbalanced braces would let the rest of the output run as code.
        if (program.find_first_of("()<>[]/") != std::string_view::npos) {
            // Only inside comments, which the writer drops.
            std::string bare;
            for (size_t i = 0; i < program.size(); ++i) {
                if (program[i] == '%') {
                    while (i < program.size() && program[i] != '\n' && program[i] != '\r') ++i;
                    bare += '\n';
                    continue;
                }
                bare += program[i];
            }
            if (bare.find_first_of("()<>[]/") != std::string::npos) fuzz::Fail("accepted a program with delimiters");
        }
    }
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << "
                      "/ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK 6 0 R] >> "
                      "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 200 0] "
                      "/Function 6 0 R /Extend [true true] >> >> >> /Contents 4 0 R >>");
    objects.push_back(fuzz::StreamObject("", "/CS0 cs 0.5 scn 0 0 100 100 re f q 0 0 200 50 re W n /Sh0 sh Q"));
    objects.push_back("null");
    objects.push_back(fuzz::StreamObject("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", program));
    const std::string pdf = fuzz::PdfOfObjects(objects);
    (void)fuzz::ConvertChecked({reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size()}, {}, true);
    return 0;
}
