#pragma once

#include <memory>

#include "kit/ui/SupportDialog.h"
#include "kit/ui/WelcomeDialog.h"

class KadroAudioProcessor;

/** The kit's support form and welcome card, configured for Kadro: product names, the
    version and plug-in format the processor's telemetry reports, the host name it knows,
    and the maker's addresses from the build's settings (empty addresses: a support send
    fails at once, the terms link is hidden). The editor sets the callbacks that reach its
    own panels.

    Thread: message thread. */
namespace ServiceDialogs
{
    std::unique_ptr<ostrel::SupportDialog> makeSupportDialog (KadroAudioProcessor& processor);
    std::unique_ptr<ostrel::WelcomeDialog> makeWelcomeDialog (KadroAudioProcessor& processor);
}
