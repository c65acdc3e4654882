// Runs a fuzz harness once over files, without libFuzzer: the normal build's check that every
// harness still builds and keeps its promises on its seeds. Arguments are files or folders
// (every regular file directly inside, in name order), and -timeout=<seconds> as libFuzzer
// takes it (30 unless given). A broken promise aborts, so the run fails with the name of the
// input printed just before; an input that runs longer than the limit (a reader caught in a
// loop) aborts the run with its name, so a hang fails CI quickly instead of holding it up.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{

/** Aborts the process when one input runs longer than the limit. A bound for a hang, far
    above what any input takes, never a measure of speed. */
class Watchdog
{
public:
    explicit Watchdog (int limitSeconds) : limit (limitSeconds), thread ([this] { watch(); }) {}

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> hold (mutex);
            stopping = true;
        }
        changed.notify_one();
        thread.join();
    }

    void started (const std::string& input)  { mark (input); }
    void finished()                          { mark ({}); }

private:
    void mark (const std::string& input)
    {
        {
            const std::lock_guard<std::mutex> hold (mutex);
            running = input;
            ++generation;
        }
        changed.notify_one();
    }

    void watch()
    {
        std::unique_lock<std::mutex> hold (mutex);

        while (! stopping)
        {
            const auto seen = generation;

            if (running.empty())
            {
                changed.wait (hold, [&] { return stopping || generation != seen; });
                continue;
            }

            if (! changed.wait_for (hold, std::chrono::seconds (limit), [&] { return stopping || generation != seen; }))
            {
                fprintf (stderr, "Timeout: %s ran for more than %d s (a hang?); stopped (-timeout=<seconds> sets the limit)\n",
                         running.c_str(), limit);
                fflush (stderr);
                std::abort();
            }
        }
    }

    const int limit;
    std::mutex mutex;
    std::condition_variable changed;
    std::string running;
    unsigned long generation = 0;
    bool stopping = false;
    std::thread thread;
};

} // namespace

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    int limitSeconds = 30;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);

        if (argument.rfind ("-timeout=", 0) == 0)
        {
            limitSeconds = std::atoi (argument.c_str() + std::strlen ("-timeout="));
            if (limitSeconds <= 0)
            {
                fprintf (stderr, "%s: the time limit is a whole number of seconds above 0\n", argv[i]);
                return 1;
            }
            continue;
        }

        const fs::path path (argument);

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

    Watchdog watchdog (limitSeconds);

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
        watchdog.started (input.string());
        LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
        watchdog.finished();
    }

    printf ("%zu inputs, every promise kept\n", inputs.size());
    return 0;
}
