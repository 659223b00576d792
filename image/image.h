#pragma once
// Public interface of image (being written).
