// Build tool: turns a text file into a C++ source holding its lines as
//   extern const char* const kChipDefLines[];
//   extern const int kChipDefLineCount;
// one entry per line, without line ends (LF or CR LF). Every byte other than
// printable ASCII is written as an octal escape, so any file embeds as is.
//
// Usage: embed_lines INPUT OUTPUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kPieceLength = 2000; // characters per string literal piece

void WriteLiteral(std::ostream& out, const std::string& line) {
    out << "    \"";
    size_t piece = 0;
    for (unsigned char c : line) {
        if (piece >= kPieceLength) {
            out << "\"\n    \"";
            piece = 0;
        }
        if (c == '"' || c == '\\') {
            out << '\\' << c;
        } else if (c >= 0x20 && c < 0x7F && c != '?') {
            out << c;
        } else {
            char escape[5];
            snprintf(escape, sizeof escape, "\\%03o", c);
            out << escape;
        }
        ++piece;
    }
    out << "\",\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(input)),
                           std::istreambuf_iterator<char>());

    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }

    std::ostringstream out;
    out << "// Generated from " << argv[1] << " by embed_lines; do not edit.\n"
        << "extern const char* const kChipDefLines[];\n"
        << "extern const int kChipDefLineCount;\n\n"
        << "const char* const kChipDefLines[] = {\n";
    for (const std::string& line : lines)
        WriteLiteral(out, line);
    if (lines.empty()) out << "    \"\",\n";
    out << "};\n\nconst int kChipDefLineCount = " << lines.size() << ";\n";

    // Written in one go so that a failed run leaves no half file behind.
    const std::string temporary = std::string(argv[2]) + ".tmp";
    {
        std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
        output << out.str();
        if (!output.flush()) {
            fprintf(stderr, "%s: cannot write %s\n", argv[0], temporary.c_str());
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[2]) != 0) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
