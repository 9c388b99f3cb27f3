#pragma once
// The program's fixed texts by number (its compiled-in string table). The texts are not
// translated: the card-status texts are compared literally by the shell.
#include <QString>

namespace port {

enum StringId : int {
    IDS_WRONG_PASSWORD = 1002,              // "Wrong password!"
    IDS_CANNOT_START_SCAN = 1013,           // "Couldn't start scan operation!"
    IDS_STATIC_PATTERN = 1017,              // "Static Pattern"
    IDS_FAILED_TO_START_MEASUREMENT = 1018, // "Failed to Start Measurement!"
    IDS_MAZE = 1021,                        // "Maze"
    IDS_CHASE = 1022,                       // "Chase"
    IDS_MAZE_GENERATING_ERROR = 1028,       // "Maze Generating Error"
    IDS_STEPPER = 1029,                     // "Stepper"
    IDS_TENNIS = 1033,                      // "Tennis"
    IDS_INI_WRITE_FAILED = 1034,            // "Failed to write to ini-file."
    IDS_DATABASE_LOCATION_FAILED = 1035,    // "Cannot initialize the database from this location!"
    IDS_INI_READ_FAILED = 1036,             // "Failed to read ini-file."
    // Card errors 0..7 and card states 0..16 (see CardStatusTextIds in the shell).
    IDS_CARD_ERROR_NONE = 10081,
    IDS_CARD_LAST = 10105,
};

// The text of a number; an unknown number gives an empty text.
QString LoadStr(int id);

} // namespace port
