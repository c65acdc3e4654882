/*
 * Loads a VST3 module by hand and records the result codes its factory, edit controller and MIDI
 * mapping give for out-of-range indexes. It talks to the raw interfaces, so each index reaches the
 * module unchanged. The order follows the module's life: open and enter, find the classes, create,
 * initialize and connect component and controller, ask, then undo all of it in reverse. The codes
 * gather in three arrays that are printed after the module is closed.
 */
#include "HostIndexProbe.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <cstring>
#include <dlfcn.h>
#include <iostream>
#include <limits>

namespace
{

using namespace Steinberg;

// queryInterface adds a reference on success, so each non-null result has to be released by the
// caller. A null object gives null, which lets callers query first and check afterwards.
template <typename Interface>
Interface* queried (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface (iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
}

int fail (const juce::String& message)
{
    std::cerr << "KadroTestHost: " << message << std::endl;
    return 1;
}

} // namespace

int probeHostIndexes (const juce::File& bundle)
{
    // The binary carries the bundle's own name: Foo.vst3 holds Contents/x86_64-linux/Foo.so.
    const auto binary = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    // RTLD_NOW resolves the module's undefined functions here, so a missing one shows up as a
    // failed open and not in the middle of a call.
    auto* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return fail ("cannot open " + binary.getFullPathName() + ": " + juce::String (dlerror()));

    using EntryFn = bool (*) (void*);
    using ExitFn = bool (*)();
    using FactoryFn = IPluginFactory* (*)();

    auto moduleEntry = reinterpret_cast<EntryFn> (dlsym (handle, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<ExitFn> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFn> (dlsym (handle, "GetPluginFactory"));

    // moduleEntry comes last in the condition, so it runs only when all three symbols were found,
    // and it runs before the factory is asked for.
    if (getFactory == nullptr || moduleEntry == nullptr || moduleExit == nullptr || ! moduleEntry (handle))
        return fail ("module has no usable entry points");

    auto* factory = getFactory();
    auto* factory2 = queried<IPluginFactory2> (factory, IPluginFactory2::iid);
    auto* factory3 = queried<IPluginFactory3> (factory, IPluginFactory3::iid);

    if (factory == nullptr || factory2 == nullptr || factory3 == nullptr)
        return fail ("the module's factory is not a VST3 factory of version 3");

    constexpr auto largest = std::numeric_limits<int32>::max();
    juce::Array<juce::var> classInfo, parameterInfo, midiControllerAssignment;
    TUID componentId {}, controllerId {};

    // The category decides where a class id goes: "Audio Module Class" is the component, and any
    // other category is taken as the controller, the last one winning.
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo (i, &info) == kResultOk)
            std::memcpy (std::strcmp (info.category, "Audio Module Class") == 0 ? componentId : controllerId, info.cid, sizeof (TUID));
    }

    // The count is the first index past the end: with 2 classes, 0 and 1 exist and 2 is asked.
    // Three calls per index give nine codes, grouped by index.
    for (const auto index : { -1, factory->countClasses(), largest })
    {
        PClassInfo info;
        PClassInfo2 info2;
        PClassInfoW infoW;
        classInfo.add ((int) factory->getClassInfo (index, &info));
        classInfo.add ((int) factory2->getClassInfo2 (index, &info2));
        classInfo.add ((int) factory3->getClassInfoUnicode (index, &infoW));
    }

    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    factory->createInstance (componentId, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
    factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller));

    if (component == nullptr || controller == nullptr)
        return fail ("the factory makes no component and controller");

    component->initialize (nullptr);
    controller->initialize (nullptr);

    // Connected both ways, as hosts connect them: the controller then knows the parameters.
    auto* componentPoint = queried<Vst::IConnectionPoint> (component, Vst::IConnectionPoint::iid);
    auto* controllerPoint = queried<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint::iid);

    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }

    // Read after connecting, so the count is the one the connected controller reports.
    for (const auto index : { -1, controller->getParameterCount(), largest })
    {
        Vst::ParameterInfo info {};
        parameterInfo.add ((int) controller->getParameterInfo (index, info));
    }

    if (auto* mapping = queried<Vst::IMidiMapping> (controller, Vst::IMidiMapping::iid))
    {
        // Each pair has one bad value and leaves the other at 0, so a code can be traced to that
        // value. Channels count from 0, which makes 16 the first past the end.
        for (const auto& [channel, number] : { std::pair<int16, int16> { -1, 0 }, { 16, 0 }, { 0, -1 }, { 0, 130 }, { 0, 32767 } })
        {
            Vst::ParamID id = 0;
            midiControllerAssignment.add ((int) mapping->getMidiControllerAssignment (0, channel, number, id));
        }

        mapping->release();
    }

    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        controllerPoint->disconnect (componentPoint);
        componentPoint->disconnect (controllerPoint);
    }

    // These give back the references queried took; the objects themselves live on until their own
    // release below.
    for (auto* point : { componentPoint, controllerPoint })
        if (point != nullptr)
            point->release();

    // Terminating and releasing run code inside the module, so they have to come before moduleExit
    // and dlclose.
    controller->terminate();
    component->terminate();
    controller->release();
    component->release();
    factory3->release();
    factory2->release();
    factory->release();
    moduleExit();
    dlclose (handle);

    // Built after the unload, so a crash during teardown leaves no JSON either.
    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("classInfo", classInfo);
    root->setProperty ("parameterInfo", parameterInfo);
    root->setProperty ("midiControllerAssignment", midiControllerAssignment);
    std::cout << juce::JSON::toString (root.get()) << std::endl;
    return 0;
}
