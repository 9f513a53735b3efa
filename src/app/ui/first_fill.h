#pragma once

// When a screen first reads what it shows: while it is built (a screen on its own), or only
// when the main window makes it current (the window builds every tab but fills only the one
// the user sees).
enum class FirstFill { WhileBuilt, WhenShown };
