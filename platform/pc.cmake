# PC serial hardware, line backends, BIOS keyboard and video.
