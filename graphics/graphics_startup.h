// The graphics core's part of the engine's start-up chain and shutdown: the image-operation
// library's tables and processor hints, and the one graphics manager, published for everyone who
// draws. All on the main thread.
#pragma once

namespace kve {

// Builds the level tables, runs the library's start-up hooks and records the processor's vendor
// and family for the kernels. FreeImageTables undoes it.
void InitImageOperations();

// Makes the graphics manager and publishes it (SetGraphicMngr).
void CreateGraphicsManager();
// Withdraws the published manager and deletes it with every bitmap it holds; nothing when there
// is none.
void DeleteGraphicsManager();

// The graphics core's services to the main loop: the engine worker pool as the image-job pool
// during each scheduling pass, and the bitmaps' part of the engine reset (every bitmap freed,
// generation stamps not kept, matte colour 0).
void ConnectGraphicsServices();

}  // namespace kve
