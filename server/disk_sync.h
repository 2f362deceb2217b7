// Putting bytes on the disk, in one place. What the store has answered for lives on the disk only
// once these return true: file data after SyncData, a new or renamed name after SyncDir.
//
// For the power-cut test there is a recorder: with DATAUP_FLUSH_SHADOW=DIR in the environment,
// every flush (these two, and the database's own) copies what it made durable into DIR, so that
// DIR holds the store as a power cut would leave it. RestoreShadow puts that state back in place.
#pragma once

#include <string>

namespace dataup {

bool SyncData(int fd);
// Sets fd's unwritten bytes off for the disk without waiting, so that a SyncData after it waits
// for less; it promises nothing.
void StartSync(int fd);
bool SyncDir(const std::string& dir);

// Registers the database's recording file layer when DATAUP_FLUSH_SHADOW is set; before any
// database is opened.
void InstallFlushShadow();

// Replaces data_dir's database and stored files with the last flushed state recorded in shadow.
bool RestoreShadow(const std::string& shadow, const std::string& data_dir, std::string* error);

}  // namespace dataup
