// libFuzzer target for the VST3 bundle's state entry: bytes handed to IComponent::setState of
// the component JUCE's VST3 wrapper makes, as a host hands over the block it found in a song.
// The wrapper is compiled into this program from the same patched copy as the bundle
// (cmake/JucePatches.cmake), and the component comes from its factory, as a host gets it; the
// other targets call the processor directly and never reach the wrapper's own reading.
//
// The first byte frames the rest:
//   bits 0-1  0 or 3: the rest as the state; 1: the rest, then JUCE's tail name
//             "JUCEPrivateData" (so the rest's last 8 bytes are the private data's size);
//             2: a state the plug-in wrote, the rest, then the tail name
//   bit 2     the stream does not tell its size (the wrapper's other reader)
//   bits 3-5  0: the stream hands over everything at once; n: at most 2^(n+3) bytes a read
// Besides crashes and sanitizer reports it stops on broken promises:
//   - setState answers, and the component then writes a state;
//   - a block whose private-data size does not fit inside it leaves the song as it was (the
//     state written before and after is the same);
//   - the state the component writes reads back through setState; written and read again,
//     it gives the same bytes (checked whenever the written state changed).
// One component serves every input (making one reads every kit file); every call runs on the
// wrapper's message thread, where a host's calls land.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>

using kadrofuzz::require;

// GetPluginFactory (declared in ipluginbase.h) is the wrapper's, linked into this program.

namespace
{

using Steinberg::int32;
using Steinberg::int64;
using Steinberg::tresult;

/** The bytes of one state as a host's stream: with or without its size, handing over at most
    chunkSize bytes a read. */
class StateStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    StateStream (std::vector<char> bytesToHand, bool tellsSize, size_t maxChunk)
        : bytes (std::move (bytesToHand)), sizeable (tellsSize), chunkSize (maxChunk) {}

    tresult PLUGIN_API queryInterface (const Steinberg::TUID asked, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (asked, Steinberg::IBStream::iid)
            || Steinberg::FUnknownPrivate::iidEqual (asked, Steinberg::FUnknown::iid))
        {
            addRef();
            *obj = static_cast<Steinberg::IBStream*> (this);
            return Steinberg::kResultOk;
        }

        if (sizeable && Steinberg::FUnknownPrivate::iidEqual (asked, Steinberg::ISizeableStream::iid))
        {
            addRef();
            *obj = static_cast<Steinberg::ISizeableStream*> (this);
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    // Lives on the harness's stack; the count only has to balance.
    Steinberg::uint32 PLUGIN_API addRef() override   { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override  { return (Steinberg::uint32) --references; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto count = std::min ({ (size_t) std::max (numBytes, 0), bytes.size() - position, chunkSize });
        if (count > 0)
            std::memcpy (buffer, bytes.data() + position, count);

        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = (int32) count;

        return count > 0 || numBytes == 0 ? Steinberg::kResultTrue : Steinberg::kResultFalse;
    }

    tresult PLUGIN_API write (void*, int32, int32* numBytesWritten) override
    {
        if (numBytesWritten != nullptr)
            *numBytesWritten = 0;
        return Steinberg::kResultFalse;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) bytes.size();
        position = (size_t) std::clamp<int64> (base + pos, 0, (int64) bytes.size());

        if (result != nullptr)
            *result = (int64) position;

        return Steinberg::kResultTrue;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = (int64) position;
        return Steinberg::kResultTrue;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override  { size = (int64) bytes.size(); return Steinberg::kResultTrue; }
    tresult PLUGIN_API setStreamSize (int64) override        { return Steinberg::kResultFalse; }

private:
    std::vector<char> bytes;
    bool sizeable;
    size_t chunkSize;
    size_t position = 0;
    std::atomic<int> references { 1 };
};

/** Collects what the component writes. */
class WrittenState final : public Steinberg::IBStream
{
public:
    tresult PLUGIN_API queryInterface (const Steinberg::TUID asked, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (asked, Steinberg::IBStream::iid)
            || Steinberg::FUnknownPrivate::iidEqual (asked, Steinberg::FUnknown::iid))
        {
            addRef();
            *obj = this;
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override   { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override  { return (Steinberg::uint32) --references; }

    tresult PLUGIN_API read (void*, int32, int32* numBytesRead) override
    {
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        return Steinberg::kResultFalse;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        const auto* from = static_cast<const char*> (buffer);
        bytes.insert (bytes.end(), from, from + std::max (numBytes, 0));

        if (numBytesWritten != nullptr)
            *numBytesWritten = std::max (numBytes, 0);

        return Steinberg::kResultTrue;
    }

    tresult PLUGIN_API seek (int64, int32, int64*) override  { return Steinberg::kResultFalse; }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = (int64) bytes.size();
        return Steinberg::kResultTrue;
    }

    std::vector<char> bytes;

private:
    std::atomic<int> references { 1 };
};

struct Plugin
{
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
};

Plugin& plugin()
{
    static Plugin* made = []
    {
        kadrofuzz::scratchBase();   // the plug-in's per-user files go there, before it is made

        auto* p = new Plugin();
        p->factory = GetPluginFactory();
        require (p->factory != nullptr, "the wrapper has a factory");

        Steinberg::PClassInfo info;
        require (p->factory->getClassInfo (0, &info) == Steinberg::kResultOk, "the factory describes its component");
        require (p->factory->createInstance (info.cid, Steinberg::Vst::IComponent::iid, reinterpret_cast<void**> (&p->component))
                     == Steinberg::kResultOk, "the factory makes the component");
        require (p->component->initialize (nullptr) == Steinberg::kResultOk, "the component starts without a host context");

        // Released before the scratch folder goes (that handler is older, so runs later).
        std::atexit ([]
        {
            auto& q = plugin();
            q.component->terminate();
            q.component->release();
            q.factory->release();
        });
        return p;
    }();
    return *made;
}

/** Runs call on the wrapper's message thread, as a host's own calls arrive there. */
template <typename Call>
void onMessageThread (Call&& call)
{
    juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* c) -> void*
    {
        (*static_cast<Call*> (c))();
        return nullptr;
    }, &call);
}

std::vector<char> writtenState()
{
    auto* component = plugin().component;
    WrittenState written;
    tresult result = Steinberg::kResultFalse;
    onMessageThread ([&] { result = component->getState (&written); });
    require (result == Steinberg::kResultOk || result == Steinberg::kResultTrue, "the component writes its state");
    return written.bytes;
}

void handState (std::vector<char> bytes, bool tellsSize, size_t chunkSize)
{
    auto* component = plugin().component;
    StateStream stream (std::move (bytes), tellsSize, chunkSize);
    tresult result = Steinberg::kInternalError;
    onMessageThread ([&] { result = component->setState (&stream); });
    require (result == Steinberg::kResultTrue || result == Steinberg::kResultFalse, "setState answers");
}

/** Whether block ends in JUCE's tail with a private-data size that does not fit inside it. */
bool tailDoesNotFit (const std::vector<char>& block)
{
    static constexpr char name[] = "JUCEPrivateData";
    constexpr size_t nameSize = sizeof (name) - 1;

    if (block.size() < nameSize + 8 || std::memcmp (block.data() + block.size() - nameSize, name, nameSize) != 0)
        return false;

    uint64_t privateSize = 0;
    std::memcpy (&privateSize, block.data() + block.size() - nameSize - 8, 8);
    return block.size() < nameSize + 16 || privateSize > block.size() - nameSize - 16;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;

    static const std::vector<char> ownState = writtenState();

    const auto frame = data[0];
    const auto form = frame & 3;
    const bool tellsSize = (frame & 4) == 0;
    const auto chunkBits = (frame >> 3) & 7;
    const size_t chunkSize = chunkBits == 0 ? SIZE_MAX : (size_t) 1 << (chunkBits + 3);

    std::vector<char> block;

    if (form == 2)
        block = ownState;

    block.insert (block.end(), data + 1, data + size);

    if (form == 1 || form == 2)
    {
        static constexpr char tailName[] = "JUCEPrivateData";
        block.insert (block.end(), tailName, tailName + sizeof (tailName) - 1);
    }

    const auto before = writtenState();
    handState (block, tellsSize, chunkSize);
    const auto after = writtenState();

    if (tailDoesNotFit (block))
        require (after == before, "a block whose private data does not fit leaves the song as it was");

    // Most inputs are refused and leave the state as it was: its round trip was checked when it
    // first arrived.
    static std::vector<char> lastChecked;

    if (after == lastChecked)
        return 0;

    handState (after, true, SIZE_MAX);
    const auto once = writtenState();
    handState (once, true, SIZE_MAX);
    require (writtenState() == once, "the written state reads back to the same bytes");
    lastChecked = once;
    return 0;
}
