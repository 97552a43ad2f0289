// The topic classes that TVeskUtilCore is made of. Each topic adds its header here and its class
// name to VESK_CORE_TOPICS. Topic classes that need the object's fields derive virtually from
// VeskState (its constructor is called by TVeskUtilCore only).
#pragma once

#include "vesk_utils/core/NoTopic.h"
#include "vesk_utils/core/CipherHelpers.h"
#include "vesk_utils/core/SettingsHelpers.h"
#include "vesk_utils/core/SystemHelpers.h"
#include "vesk_utils/core/NetworkHelpers.h"
#include "vesk_utils/core/CodeHelpers.h"
#include "vesk_utils/core/NumberHelpers.h"
#include "vesk_utils/core/TextHelpers.h"

// Append ", public ClassName" for each topic.
#define VESK_CORE_TOPICS NoTopic, public CipherHelpers, public TextHelpers, public NumberHelpers, public CodeHelpers, public SettingsHelpers, public SystemHelpers, public NetworkHelpers
