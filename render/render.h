#pragma once
// Public interface of render (being written).
