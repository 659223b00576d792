#pragma once
// Public interface of terrain (being written).
