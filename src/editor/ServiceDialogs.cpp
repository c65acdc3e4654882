#include "editor/ServiceDialogs.h"

#include "core/KadroAudioProcessor.h"
#include "core/ServiceAddresses.h"

namespace ServiceDialogs
{

std::unique_ptr<ostrel::SupportDialog> makeSupportDialog (KadroAudioProcessor& processor)
{
    const auto& telemetry = processor.telemetryClient.getConfig();

    ostrel::SupportDialog::Config config;
    config.productId = "kadro";
    config.productName = "Kadro";
    config.version = telemetry.version;
    config.pluginFormat = telemetry.pluginFormat;
    config.includeProjectLabel = "Include current project JSON";
    config.endpointUrl = ServiceAddresses::supportRequest();
    config.dawName = [&processor] { return processor.telemetryClient.getDawName(); };
    return std::make_unique<ostrel::SupportDialog> (std::move (config));
}

std::unique_ptr<ostrel::WelcomeDialog> makeWelcomeDialog (KadroAudioProcessor& processor)
{
    ostrel::WelcomeDialog::Config config;
    config.description = "Kadro turns drum patterns into editable song sections. MIDI only. "
                         "Place it before an instrument. Use ? for details.";
    config.termsUrl = ServiceAddresses::terms();
    return std::make_unique<ostrel::WelcomeDialog> (processor.telemetryClient, std::move (config));
}

} // namespace ServiceDialogs
