/*
 * Maps numeric message ids to fixed English texts. LoadStr searches the table linearly and
 * converts the first match from Latin-1. An id not in the table gives an empty QString.
 */
#include "port/StringTable.h"

#include <utility>

namespace port {

namespace {

// The ids are not contiguous and nothing keeps them unique. If an id appeared twice, the earlier
// entry would win.
const std::pair<int, const char*> kStrings[] = {
    {1002, "Wrong password!"},
    {1013, "Couldn't start scan operation!"},
    {1017, "Static Pattern"},
    {1018, "Failed to Start Measurement!"},
    {1021, "Maze"},
    {1022, "Chase"},
    {1028, "Maze Generating Error"},
    {1029, "Stepper"},
    {1033, "Tennis"},
    {1034, "Failed to write to ini-file."},
    {1035, "Cannot initialize the database from this location!"},
    {1036, "Failed to read ini-file."},
    {10081, "NONE"},
    {10082, "CheckSum Failed"},
    {10083, "Connection Not Initialized"},
    {10084, "Bad Respond"},
    {10085, "Sending To ComPort Failed"},
    {10086, "Reading Com Port Failed"},
    {10087, "No Device Present"},
    {10088, "No PS/SC driver installed"},
    {10089, "Card In Reader"},
    {10090, "Card not Responding"},
    {10091, "Reading Exercises from Card..."},
    {10092, "Not Known"},
    {10093, "Writing to Card..."},
    {10094, "Reading Header Data from Card..."},
    {10095, "No Card in Reader"},
    {10096, "Data Written to Card Successfully"},
    {10097, "Writing to Card Failed"},
    {10098, "Exercises Read from Card Successfully"},
    {10099, "Reading from Card Failed"},
    {10100, "Header Data Read Successfully"},
    {10101, "Cleaning up Card..."},
    {10102, "Cleaning up Card Failed"},
    {10103, "Cleaning up Public Card Finished Successfully"},
    {10104, "Cleaning up Private Card Finished Successfully"},
    {10105, "Initializing Connection..."},
};

} // namespace

QString LoadStr(int id)
{
    for (const auto& [number, text] : kStrings)
        if (number == id)
            return QString::fromLatin1(text);
    return QString();
}

} // namespace port
