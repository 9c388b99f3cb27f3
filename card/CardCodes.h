#pragma once
// Card states, card errors and card commands: plain integers shared by the card client, the card
// thread, the card control and the shell. A report of the card thread is the pair (state, error).

enum CardState : int {
    CS_CARD_IN_READER = 0,
    CS_NO_CARD = 1,
    CS_CARD_NOT_RESPONDING = 2,
    CS_NOT_KNOWN = 3,
    CS_WRITING = 4,
    CS_READING_HEADER = 5,
    CS_READING_EXERCISES = 6,
    CS_WRITE_OK = 7,
    CS_WRITE_FAILED = 8,
    CS_EXERCISES_READ = 9,
    CS_READ_FAILED = 10,
    CS_HEADER_READ = 11,
    CS_CLEANING = 12,
    CS_CLEANING_FAILED = 13,
    CS_PUBLIC_CLEANED = 14,
    CS_PRIVATE_CLEANED = 15,
    CS_INITIALIZING = 16,
};

enum CardError : int {
    CE_NONE = 0,
    CE_CHECKSUM = 1,
    CE_NOT_INITIALIZED = 2,
    CE_BAD_RESPONSE = 3,
    CE_SEND_FAILED = 4,
    CE_RECEIVE_FAILED = 5,
    CE_NO_DEVICE = 6,
    CE_NO_DRIVER = 7,
};

enum CardCommand : int {
    CARD_CMD_POLL = 0,
    CARD_CMD_WRITE_WEIGHT = 1,
    CARD_CMD_WRITE_RESULTS = 2,
    CARD_CMD_READ_HEADER = 3,
    CARD_CMD_READ_EXERCISES = 4,
    CARD_CMD_REINIT = 5,
    CARD_CMD_CLEANUP = 6,
    CARD_CMD_IDLE = 7,
    CARD_CMD_WRITE_ENTRY = 8,
};
