#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <vector>

namespace ostrel
{

/** The folders of one bridge instance: the shared root, the instance's own folder named
    after its id, and inside it "presence.json", "requests" and "responses".

    Each instance only ever writes inside its own folder. The instance folder and its
    subfolders are owner-only (0700); the root's other permission bits are left alone,
    since other instances and products share it. Every folder must belong to this user,
    and the root may be writable by others only with the sticky bit: otherwise another
    local user could swap an instance folder and feed it requests.

    Thread: message only.
*/
class McpInstanceFolder
{
public:
    /** The per-user default root, "OSTREL/MCP/bridge/v1/instances". */
    static juce::File defaultRoot();

    McpInstanceFolder (const juce::File& rootPath, const juce::String& instanceId);

    void setInstanceId (const juce::String& instanceId);

    const juce::File& getRoot() const noexcept              { return root; }
    const juce::File& getInstanceFolder() const noexcept    { return instanceFolder; }
    const juce::File& getPresenceFile() const noexcept      { return presenceFile; }
    const juce::File& getRequestsFolder() const noexcept    { return requestsFolder; }
    const juce::File& getResponsesFolder() const noexcept   { return responsesFolder; }

    /** Creates root, instance folder, requests and responses, in that order. Returns an
        empty text, or the sentence of the first failure.
    */
    juce::String create() const;

    /** Empty when the root and the instance folder (those that exist) belong to this user
        and no one else may write to them (the root: unless it is sticky); else "MCP
        bridge folder is not private to this user: " + the path.
    */
    juce::String checkOwnership() const;

    /** Before each tick's requests: the instance folder and "requests" must be real folders
        (not links); a missing "requests" is created again. False means skip the requests.
    */
    bool isReadyForRequests() const;

    /** The next request files in name order, at most `limit`, skipping names held back. */
    std::vector<juce::File> nextRequestFiles (size_t limit,
                                              const std::function<bool (const juce::String&)>& isWaiting) const;

    /** Removes the instance folder and everything in it, without following links, but only
        when it is the root's child named after the instance id.
    */
    void removeInstanceFolder (const juce::String& instanceId) const;

private:
    juce::File root, instanceFolder, presenceFile, requestsFolder, responsesFolder;
};

} // namespace ostrel
