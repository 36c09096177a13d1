// Feeds every file of the folders named on the command line to the fuzz target's entry function
// once, as libFuzzer does before it starts mutating, for builds without libFuzzer. A broken rule
// aborts; a folder without inputs fails, so that a moved corpus cannot pass unseen.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "Usage: " << argv[0] << " <corpus folder>...\n";
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::vector<std::filesystem::path> inputs;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(argv[i], error)) {
            if (entry.is_regular_file()) {
                inputs.push_back(entry.path());
            }
        }
        if (error || inputs.empty()) {
            std::cerr << "No inputs in " << argv[i] << (error ? ": " + error.message() : "")
                      << "\n";
            return 1;
        }
        std::sort(inputs.begin(), inputs.end());
        for (const auto& input : inputs) {
            std::ifstream file(input, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                          std::istreambuf_iterator<char>()};
            if (!file.good() && !file.eof()) {
                std::cerr << "Cannot read " << input << "\n";
                return 1;
            }
            // A copy of its own, as libFuzzer gives: reading past the input's end is then a fault
            // the sanitizers see.
            const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
            std::cout << "Input " << input.filename().string() << ", " << data.size() << " bytes\n";
            LLVMFuzzerTestOneInput(data.data(), data.size());
        }
        std::cout << inputs.size() << " inputs of " << argv[i] << " replayed\n";
    }
    return 0;
}
