// Runs a fuzz harness once over files, without libFuzzer: the normal build's check that every
// harness still builds and keeps its promises on its seeds. Arguments are files or folders
// (every regular file directly inside, in name order). A broken promise aborts, so the run
// fails with the name of the input printed just before.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;

    for (int i = 1; i < argc; ++i)
    {
        const fs::path path (argv[i]);

        if (fs::is_directory (path))
        {
            for (const auto& entry : fs::directory_iterator (path))
                if (entry.is_regular_file())
                    inputs.push_back (entry.path());
        }
        else
        {
            inputs.push_back (path);
        }
    }

    std::sort (inputs.begin(), inputs.end());

    if (inputs.empty())
    {
        fprintf (stderr, "No inputs.\n");
        return 1;
    }

    for (const auto& input : inputs)
    {
        std::ifstream stream (input, std::ios::binary);
        if (! stream)
        {
            fprintf (stderr, "Cannot read %s\n", input.c_str());
            return 1;
        }

        const std::vector<char> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
        fprintf (stderr, "%s\n", input.c_str());
        LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
    }

    printf ("%zu inputs, every promise kept\n", inputs.size());
    return 0;
}
