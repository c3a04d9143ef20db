#include "ry/shell/ShellEditor.h"

#include "ry/shell/DisplayRate.h"
#include "ry/shell/EditorSizing.h"
#include "ry/shell/PageResources.h"
#include "ry/shell/StateStream.h"

namespace ry
{

namespace
{
std::optional<juce::Rectangle<int>> primaryUserArea()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return std::nullopt;
}

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

juce::File webProfileFolder()
{
    const auto host = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileNameWithoutExtension();
    auto folder = EditorSizing::profileFolder (
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory), host);
    folder.createDirectory(); // a failure only costs the page its remembered storage
    return folder;
}
} // namespace

ShellEditor::ShellEditor (ShellProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processor (owner),
      events (processor, { grabbedIds, settingKeys,
                           [this]
                           {
                               faceReady = true;
                               sendState (true);
                           },
                           [this] (int width, int height)
                           {
                               setSize (width, height);
                               keepWindowOnScreen();
                           },
                           [this] { return screenUserArea(); } })
{
    // Before the editor's window exists, which takes its redraw pace from its display.
    DisplayRate::fillUnreportedOnDesktop();

    // Setting the size limits below lays the editor out once, which stores a scale: read the saved one first.
    const double savedScale = processor.winScale.load();

    web = std::make_unique<WebView> (webOptions());
    addAndMakeVisible (*web);

    const auto& cfg = processor.cfg;
    setResizable (true, false);
    setResizeLimits (2 * cfg.width / 5, 2 * cfg.height / 5, 2 * cfg.width, 2 * cfg.height);
    getConstrainer()->setFixedAspectRatio ((double) cfg.width / (double) cfg.height);

    const auto size = EditorSizing::sizeAt (cfg, savedOrScreenScale (savedScale));
    setSize (size.x, size.y);

    web->onPageShownChanged = [this] { checkVisibility(); };
    web->goToURL (WebView::getResourceProviderRoot());
    // Message thread, at every vertical blank of the editor's window.
    vblank = juce::VBlankAttachment (this,
                                     [this]
                                     {
                                         if (clock.onVBlank (nowMs(), asleep ? asleepPeriodMs : awakePeriodMs))
                                             tick();
                                     });
    startTimer (asleepPeriodMs);
}

ShellEditor::~ShellEditor()
{
    stopTimer();
    vblank = juce::VBlankAttachment();
    // Before the page goes: no gesture stays open and no face setting (listening, say) outlives the window.
    FaceEvents::faceGone (processor, grabbedIds, settingKeys);
    web.reset();
}

WebView::Options ShellEditor::webOptions()
{
    const auto webView2 = WebView::Options::WinWebView2()
                              .withUserDataFolder (webProfileFolder())
                              .withBackgroundColour (juce::Colour (background));

    return WebView::Options()
        .withBackend (WebView::Backend::webview2)
        .withWinWebView2Options (webView2)
        .withNativeIntegrationEnabled()
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withResourceProvider (PageResources (processor.cfg))
        .withEventListener ("ry", [this] (const juce::var& event) { faceEvent (event); })
        // A drag the lost page had begun will never be ended by it, and what it showed of its face settings is
        // gone with it.
        .withPageLostListener ([this] { FaceEvents::faceGone (processor, grabbedIds, settingKeys); });
}

// Message thread, one event at a time; the web view that calls it is gone before the editor is.
void ShellEditor::faceEvent (const juce::var& event)
{
    events.handle (event);
}

double ShellEditor::savedOrScreenScale (double savedScale) const
{
    return EditorSizing::openingScale (processor.cfg, savedScale, primaryUserArea());
}

// Message thread: the user area of the screen the editor shows on, else the primary one.
std::optional<juce::Rectangle<int>> ShellEditor::screenUserArea() const
{
    if (isShowing())
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
            return display->userArea;
    return primaryUserArea();
}

// Message thread. A window grows from its top-left corner; in the application, whose window is ours, the grown
// window is moved back inside its screen. A host's window is the host's to place.
void ShellEditor::keepWindowOnScreen()
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;
    // The window follows the editor's new size from its own listener, so it is placed once that has happened.
    juce::Component::SafePointer<juce::Component> window (getTopLevelComponent());
    juce::MessageManager::callAsync (
        [window]
        {
            if (window == nullptr || ! window->isOnDesktop())
                return;
            if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (
                    window->getScreenBounds()))
                if (! display->userArea.contains (window->getBounds()))
                    window->setBounds (window->getBounds().constrainedWithin (display->userArea));
        });
}

void ShellEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (background));
}

void ShellEditor::resized()
{
    if (web != nullptr)
        web->setBounds (0, 0, EditorSizing::roundHalfEven (getWidth() * webScale),
                        EditorSizing::roundHalfEven (getHeight() * webScale));

    if (const auto scale = EditorSizing::scaleToRemember (processor.cfg, getWidth()))
        processor.winScale.store (*scale);
}

// Message thread, every 250 ms: stands in for the window's vertical blanks while none come.
void ShellEditor::timerCallback()
{
    if (clock.onTimer (nowMs(), asleepPeriodMs))
        tick();
}

// Message thread: every 33 ms while the face can be seen, every 250 ms while it sleeps (StreamClock).
void ShellEditor::tick()
{
    const bool full = StateStream::nextIsFull (processor, lastRestoreCount);

    // Whether a window is minimised is a round trip to the X server; hiding, closing and the page's own visibility
    // arrive as events and are followed at once, so the ticks only look for a minimised window, four times a second.
    if (const double now = nowMs(); asleep || now - visibilityCheckedMs >= asleepPeriodMs - StreamClock::slackMs)
    {
        visibilityCheckedMs = now;
        checkVisibility();
    }
    if (asleep || web == nullptr || ! faceReady)
        return;

    const auto record = StateStream::record (processor, full || pacer.owesFull(), faceClip);
    if (pacer.admit (record, full || pacer.owesFull(), nowMs()))
        web->emitEventIfBrowserIsVisible ("ryState", record);
}

void ShellEditor::sendState (bool full)
{
    if (web == nullptr || ! faceReady)
        return;

    if (! faceCanBeSeen())
    {
        pacer.hidden();
        return;
    }

    const auto record = StateStream::record (processor, full || pacer.owesFull(), faceClip);
    pacer.sent (record, full || pacer.owesFull(), nowMs());
    web->emitEventIfBrowserIsVisible ("ryState", record);
}

bool ShellEditor::faceCanBeSeen() const
{
    return isShowing() && web != nullptr && web->isPageShown();
}

void ShellEditor::checkVisibility()
{
    const bool seen = faceCanBeSeen();
    if (seen != asleep)
        return;

    asleep = ! seen;
    if (asleep)
    {
        pacer.hidden();
        return;
    }

    sendState (true);
}

// Message thread: the editor or a parent was shown or hidden, or the editor moved into or out of a window.
void ShellEditor::visibilityChanged()
{
    checkVisibility();
}

void ShellEditor::parentHierarchyChanged()
{
    checkVisibility();
}

} // namespace ry
