#pragma once
// Public interface of view (being written).
