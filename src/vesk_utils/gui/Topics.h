// The topic classes that TVeskUtil adds to the core object (dialogs, input boxes, form helpers...).
// Each GUI topic adds its header here and its class name to VESK_GUI_TOPICS.
#pragma once

#include "vesk_utils/gui/MessageDialogs.h"
#include "vesk_utils/gui/SystemGuiHelpers.h"
#include "vesk_utils/gui/FormHelpers.h"
#include "vesk_utils/gui/InputDialogs.h"
#include "vesk_utils/gui/HintHelpers.h"

// Append ", public ClassName" for each topic.
#define VESK_GUI_TOPICS MessageDialogs, public DataFormHelpers, public InputDialogs, public HintHelpers, public SystemGuiHelpers
