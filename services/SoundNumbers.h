#pragma once
// The program's sounds by number, as BeepThread::Play takes them, and the file each number plays
// inside the sound folder. Every caller names its sound from here.
#include <array>

namespace sound {

enum Number : int {
    Logon = 0,
    CowBell = 1,
    Logoff = 2,
    End = 3,   // a game is over
    Card = 4,  // a card event the person should notice
    Click = 5, // a tap on a button or picture
    Drum = 6,
};

inline constexpr int kCount = 7;

// The file of each number, in number order.
inline constexpr std::array<const char*, kCount> kFiles = {
    "Windows Logon Sound.WAV", "cow_bell.WAV",        "Windows Logoff Sound.WAV", "tada.WAV",
    "Windows Notify.WAV",      "Windows Balloon.WAV", "drum.WAV",
};

} // namespace sound
