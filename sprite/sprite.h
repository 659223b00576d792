#pragma once
// Public interface of sprite (being written).
