// Start-up registration of the image property dialogs behind the image jobs' Properties.
#pragma once

void RegisterImageDialogsStep();
