#pragma once

#include <memory>

#include "core/hotkey_manager.h"
#include "core/shortcut_list_view_model.h"
#include "core/storage_service.h"
#include "core/voice_service.h"
#include "platform/paths.h"
#include "support/fake_hotkey_center.h"
#include "support/fake_opener.h"
#include "support/temp_home.h"

namespace skimbolt::testing {

// A shortcut list view model on a temporary home: its own configuration store and a hot-key
// service without a display, for screens that save shortcuts and register their keys.
class ViewModelTest : public TempHomeTest {
protected:
    ViewModelTest()
        : storage(Paths::configDirectory()),
          hotkeys(center),
          model(std::make_unique<ShortcutListViewModel>(modelServices())) {}

    // The model's services: the fixture's store, hot keys and opener, no jumps counted and no
    // voice session.
    ShortcutListViewModel::Services modelServices(Clock* clock = nullptr) {
        return {.storage = storage,
                .hotkeys = hotkeys,
                .opener = opener.opener,
                .jumps = JumpRecorder::shared(),
                .voice = VoiceService::shared(),
                .clock = clock};
    }

    // The configuration file as the next start would read it.
    AppConfiguration saved() const { return StorageService(Paths::configDirectory()).load(); }

    FakeHotkeyCenter center;
    StorageService storage;
    HotkeyManager hotkeys;
    FakeOpener opener;
    std::unique_ptr<ShortcutListViewModel> model;
};

}  // namespace skimbolt::testing
