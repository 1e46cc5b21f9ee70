// tesk-gen: writes C headers, C tables and comma-separated files from TESK's
// chip definition and configuration working copy, after an optional TESK
// script has changed that copy as it would under /nocard.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chipdef/chipdef.h"
#include "expr/values.h"
#include "codegen/c_header.h"
#include "codegen/c_tables.h"
#include "codegen/csv_files.h"
#include "codegen/names.h"
#include "platform/console.h"
#include "platform/files.h"
#include "shell/execute.h"
#include "shell/shell_state.h"
#include "shell/startup.h"

namespace {

enum class Output { Header, Tables, CsvRegisters, CsvFeatures };

struct OutputRequest {
    Output kind;
    std::string path; // "-" for standard output
};

struct OptionRule {
    const char* name;
    Output kind;
};

constexpr OptionRule kOutputOptions[] = {
    {"--header", Output::Header},
    {"--tables", Output::Tables},
    {"--csv-registers", Output::CsvRegisters},
    {"--csv-features", Output::CsvFeatures},
};

struct Request {
    std::string script;
    std::vector<OutputRequest> outputs;
    bool help = false;
};

void PrintUsage(FILE* to) {
    fputs("Usage: tesk-gen [--script FILE] [--header PATH] [--tables PATH]\n"
          "                [--csv-registers PATH] [--csv-features PATH]\n"
          "Writes the chip's registers and features as a C header and as CSV files,\n"
          "and the configuration's register table and panel sequences as C tables.\n"
          "FILE is a TESK script run as under /nocard first; PATH \"-\" is standard output.\n",
          to);
}

// `--name value` or `--name=value`; false with a message on a bad line.
bool ParseRequest(int argc, char** argv, Request* request) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            request->help = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        const size_t equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
            inlineValue = true;
        }
        const OptionRule* rule = nullptr;
        for (const OptionRule& r : kOutputOptions)
            if (arg == r.name) rule = &r;
        if (rule == nullptr && arg != "--script") {
            fprintf(stderr, "tesk-gen: unknown option '%s'\n", argv[i]);
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                fprintf(stderr, "tesk-gen: %s needs a value\n", arg.c_str());
                return false;
            }
            value = argv[++i];
        }
        if (value.empty()) {
            fprintf(stderr, "tesk-gen: %s needs a value\n", arg.c_str());
            return false;
        }
        if (rule == nullptr)
            request->script = value;
        else
            request->outputs.push_back({rule->kind, value});
    }
    return true;
}

// Runs the script as a typed script name would run; its messages go to the
// standard error, as the standard output may carry a generated file.
bool RunUserScript(const std::string& script) {
    snprintf(gArgs.arg[0], kArgSize, "%s", script.c_str());
    gArgs.count = 1;
    ExprValue result;
    const bool ok = RunScript(gArgs.arg, true, 1, &result);
    ConsoleFlush();
    if (!ok) fprintf(stderr, "tesk-gen: the script '%s' failed\n", script.c_str());
    return ok;
}

std::string MakeOutput(Output kind, ChipDef& chip, const GenNames& names) {
    switch (kind) {
    case Output::Header:
        return MakeCHeader(chip, names);
    case Output::Tables:
        return MakeCTables(chip, names);
    case Output::CsvRegisters:
        return MakeRegisterCsv(chip, names);
    case Output::CsvFeatures:
        return MakeFeatureCsv(chip, names);
    }
    return "";
}

bool WriteOutput(const OutputRequest& output, const std::string& contents) {
    if (output.path == "-") {
        const bool ok = fwrite(contents.data(), 1, contents.size(), stdout) == contents.size() &&
                        fflush(stdout) == 0;
        if (!ok)
            fprintf(stderr, "tesk-gen: cannot write the standard output: %s\n", strerror(errno));
        return ok;
    }
    int error = 0;
    if (WriteFileWhole(output.path.c_str(), contents, &error)) return true;
    fprintf(stderr, "tesk-gen: cannot write '%s': %s\n", output.path.c_str(), strerror(error));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    Request request;
    if (!ParseRequest(argc, argv, &request)) {
        PrintUsage(stderr);
        return 1;
    }
    if (request.help) {
        PrintUsage(stdout);
        return 0;
    }
    if (request.outputs.empty()) {
        fprintf(stderr, "tesk-gen: nothing to write\n");
        PrintUsage(stderr);
        return 1;
    }
    ConsoleUseFds(0, 2);
    StartWithoutBoard();
    bool ok = request.script.empty() || RunUserScript(request.script);
    if (ok) {
        ChipDef& chip = TheChipDef();
        const GenNames names = MakeGenNames(chip);
        for (const OutputRequest& output : request.outputs)
            ok = ok && WriteOutput(output, MakeOutput(output.kind, chip, names));
    }
    EndWithoutBoard();
    return ok ? 0 : 1;
}
