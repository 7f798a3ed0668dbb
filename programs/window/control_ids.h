// The window ids of the main window program's controls, pages and menu commands.
#pragma once

enum ControlId : int {
  // Main page
  kIdSubTab = 1000,
  kIdDriveList = 1001,
  kIdLowPriority = 1002,
  kIdAnalyze = 1003,
  kIdStart = 1004,
  kIdBootTime = 1005,
  kIdStop = 1006,
  kIdProgress = 1007,
  kIdMainTab = 1008,
  kIdShutdownWhenDone = 1074,
  // Additional operations page
  kIdFillGaps = 1013,
  kIdOptimizeDir = 1014,
  kIdFreeSpace = 1015,
  kIdOptimizeSystem = 1016,
  kIdExcludeFiles = 1024,
  kIdExcludeSize = 1027,
  kIdSizeLow = 1069,
  kIdSizeHigh = 1067,
  kIdDeleteFiles = 1075,
  kIdShellSwitch = 1026,
  kIdExcludeListBox = 1005,
  kIdBrowseAdd = 1023,
  kIdAddExpression = 1030,
  kIdRemoveEntries = 1025,
  kIdDeleteEditor = 1035,
  kIdAddOpGroup = 1011,
  // Report page
  kIdBrowser = 1019,
  kIdOpenInBrowser = 1023,
  // About page
  kIdWebSite = 7004,
  kIdCheckUpdate = 1037,
  // Scheduler page
  kIdScheduleList = 1056,
  kIdScheduleAdd = 1053,
  kIdScheduleRecommended = 1089,
  kIdScheduleDelete = 1054,
  kIdScheduleChange = 1055,
  kIdScheduleEnable = 1023,
  kIdNoBatteryRun = 1030,
  kIdSchedulerGroup = 1082,
  kIdSupportLabel = 1045,
  // Main window
  kIdStatusBar = 7003,
  // Boot-time menu commands
  kIdBootShutdown = 7001,
  kIdBootRestart = 7002,
  kIdBootCheckShutdown = 7005,
  kIdBootCheckRestart = 7006,
  kIdBootFullCheckShutdown = 7007,
  kIdBootFullCheckRestart = 7008,
  // Cluster map legend
  kIdLegendContiguousPicture = 1041,
  kIdLegendFragmentedPicture = 1045,
  kIdLegendMetadataPicture = 1084,
  kIdLegendExcludedPicture = 1086,
  kIdLegendContiguousLabel = 1082,
  kIdLegendFragmentedLabel = 1083,
  kIdLegendMetadataLabel = 1085,
  kIdLegendExcludedLabel = 1046,
};
